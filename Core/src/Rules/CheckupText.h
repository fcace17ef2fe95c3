#pragma once

// Texts the checkup and the assistant context share beyond the figure
// formatters (lists of names are Formatters::andList): durations in whole
// units and dates, all in the current locale.

#include <initializer_list>
#include <string>
#include <string_view>

#include "Core/Foundation/Date.h"

namespace ombrelith::core::ruletext {

enum class Unit { weeks, days, hours, minutes };

// Whole units with wide names ("2 weeks", "1 hour, 30 minutes"): the
// seconds split into the allowed units from the largest down, zero units
// hidden, at most `maxUnits` of them, the rest dropped. A duration too short
// for any allowed unit reads as 0 of the smallest.
std::string inUnits(double seconds, std::initializer_list<Unit> allowed, int maxUnits);

// "Mar 9, 2026": the abbreviated date without a time, in the zone given.
std::string abbreviatedDate(Date date, std::string_view timeZoneID);
// "Mar 2026": the abbreviated month name and the year.
std::string monthAndYear(Date date, std::string_view timeZoneID);
// The abbreviated date with the short time.
std::string dateAndTime(Date date, std::string_view timeZoneID);

}  // namespace ombrelith::core::ruletext
