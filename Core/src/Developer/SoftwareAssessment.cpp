/*
 * Gives an installed item at most one concern by testing vulnerabilities, end of life, deprecation
 * and a waiting newer version, and stopping at the first that applies. The list function runs this
 * over its items, drops those without a concern and sorts the rest by priority, then name. The
 * date and calendar are passed in, so nothing here reads a clock.
 */
#include "Core/Developer/SoftwareAssessment.h"

#include <algorithm>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/TextCompare.h"

namespace ombrelith::core::SoftwareAssessment {

std::optional<SoftwareConcern> concern(const InstalledSoftware& item, Date now, const LocalCalendar& calendar) {
  using C = SoftwareConcern;
  if (!item.vulnerabilities.empty()) {
    auto worst = std::ranges::max_element(item.vulnerabilities, {}, &Vulnerability::severity)->severity;
    return C{C::Vulnerable{worst}};
  }

  const std::optional<Date> endOfLife =
      item.runtime ? RuntimeSupport::endOfLife(*item.runtime, calendar) : std::optional<Date>();

  // Apple items stop here: an expired one counts as outdated, not unsupported, and deprecation or
  // a newer version is not looked at.
  if (item.origin == InstalledSoftware::Origin::apple) {
    if (endOfLife && *endOfLife <= now) return C{C::Outdated{}};
    return std::nullopt;
  }

  // Outranks the dates below, so the end of life passed on may be empty or still ahead.
  if (item.deprecation && item.deprecation->disabled) return C{C::Unsupported{endOfLife}};

  if (endOfLife) {
    // A date equal to now has already ended.
    if (*endOfLife <= now) return C{C::Unsupported{endOfLife}};
    if (*endOfLife <= now + std::chrono::duration<double>(endingSoonWithin)) return C{C::EndingSoon{*endOfLife}};
  }

  if (item.deprecation) {
    if (item.deprecation->reason == "unsupported") return C{C::Unsupported{std::nullopt}};
    return C{C::Deprecated{}};
  }
  if (item.latest) return C{C::Outdated{}};
  return std::nullopt;
}

std::vector<std::pair<InstalledSoftware, SoftwareConcern>> needingAttention(const std::vector<InstalledSoftware>& items,
                                                                            Date now, const LocalCalendar& calendar) {
  std::vector<std::pair<InstalledSoftware, SoftwareConcern>> out;
  for (const auto& item : items)
    if (auto c = concern(item, now, calendar)) out.emplace_back(item, std::move(*c));
  std::ranges::stable_sort(out, [](const auto& a, const auto& b) {
    if (a.second.priority() != b.second.priority()) return a.second.priority() < b.second.priority();
    return canonicalLess(a.first.name, b.first.name);
  });
  return out;
}

}  // namespace ombrelith::core::SoftwareAssessment
