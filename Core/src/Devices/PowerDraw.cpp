/*
 * Averages the samples above zero from a range's start on, finds their peak, and reports when they
 * begin if that is well after the start.
 */
#include "Core/Devices/PowerDraw.h"

#include <algorithm>

namespace ombrelith::core {

std::optional<PowerSummary> PowerSummary::read(const std::vector<SeriesPoint>& points, Date rangeStart) {
  double sum = 0;
  double peak = 0;
  std::size_t count = 0;
  std::optional<Date> first;
  for (const auto& p : points) {
    if (!(p.at >= rangeStart) || !(p.average > 0)) continue;
    sum += p.average;
    peak = count == 0 ? std::max(p.maximum, p.average) : std::max({peak, p.maximum, p.average});
    // First in list order, so points are expected oldest first.
    if (!first) first = p.at;
    ++count;
  }
  if (count == 0) return std::nullopt;
  PowerSummary summary{sum / static_cast<double>(count), peak, std::nullopt};
  if (referenceSeconds(*first) - referenceSeconds(rangeStart) > lateStart) summary.since = first;
  return summary;
}

}  // namespace ombrelith::core
