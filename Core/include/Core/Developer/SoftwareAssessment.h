#pragma once

// Which installed item most needs the user's attention, and why: known
// vulnerabilities, end of support, deprecation, a newer version.

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "Core/Developer/InstalledSoftware.h"
#include "Core/Developer/SoftwareConcern.h"
#include "Core/Foundation/Date.h"

namespace ombrelith::core {

class LocalCalendar;

namespace SoftwareAssessment {

// How far ahead an end of support counts as "ending soon": 90 days.
inline constexpr std::chrono::seconds endingSoonWithin{7'776'000};

// The one concern of an item now, if any. End-of-life days are read in the
// calendar's time zone.
std::optional<SoftwareConcern> concern(const InstalledSoftware& item, Date now, const LocalCalendar& calendar);

// The items that have a concern, most urgent first, then by name in code
// point order (upper case before lower case); ties keep their input order.
std::vector<std::pair<InstalledSoftware, SoftwareConcern>> needingAttention(const std::vector<InstalledSoftware>& items,
                                                                            Date now, const LocalCalendar& calendar);

}  // namespace SoftwareAssessment

}  // namespace ombrelith::core
