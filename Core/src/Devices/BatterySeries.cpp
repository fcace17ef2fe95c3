/*
 * Condenses battery readings into a count of charges, the totals used and charged, and a
 * temperature summary. The charge count and the totals walk the levels in time order and use
 * thresholds to ignore small wobbles. The temperature summary drops points before the range and
 * does not depend on their order.
 */
#include "Core/Devices/BatterySeries.h"

#include <algorithm>

namespace ombrelith::core {

std::int64_t ChargeSessions::count(const std::vector<SeriesPoint>& levels) {
  if (levels.empty()) return 0;
  std::int64_t charges = 0;
  // The level where the current rise began; it moves only when a large enough drop ends that rise.
  double start = levels.front().average;
  double peak = start;
  for (std::size_t i = 1; i < levels.size(); ++i) {
    const double v = levels[i].average;
    if (v >= peak) {
      peak = v;
    } else if (v < peak - endingDrop) {
      if (peak - start >= minimumRise) ++charges;
      // Restarting at the lower level lets a long fall pull the start down, so the next rise is
      // measured from near its bottom.
      start = peak = v;
    }
  }
  // Counts a charge that no drop has ended by the last reading.
  if (peak - start >= minimumRise) ++charges;
  return charges;
}

BatteryFlow::Totals BatteryFlow::totals(const std::vector<SeriesPoint>& levels) {
  Totals totals;
  if (levels.size() < 2) return totals;
  // Moves only when a change reaches the step, so slow drift adds up across readings until it
  // counts.
  double reference = levels.front().average;
  for (std::size_t i = 1; i < levels.size(); ++i) {
    const double v = levels[i].average;
    if (reference - v >= step) {
      totals.used += reference - v;
      reference = v;
    } else if (v - reference >= step) {
      totals.charged += v - reference;
      reference = v;
    }
  }
  return totals;
}

namespace {

std::optional<BatteryTemperatureSummary::Side> sideOf(const std::vector<SeriesPoint>& points, Date rangeStart,
                                                      std::optional<Date>& earliest) {
  double sum = 0;
  double peak = 0;
  std::size_t count = 0;
  for (const auto& p : points) {
    if (!(p.at >= rangeStart)) continue;  // also a time that is not a number
    const double high = std::max(p.average, p.maximum);
    // The first point replaces the initial zero, which would otherwise hide a peak below zero.
    peak = count == 0 ? high : std::max(peak, high);
    sum += p.average;
    ++count;
    if (!earliest || p.at < *earliest) earliest = p.at;
  }
  if (count == 0) return std::nullopt;
  return BatteryTemperatureSummary::Side{sum / static_cast<double>(count), peak};
}

}  // namespace

std::optional<BatteryTemperatureSummary> BatteryTemperatureSummary::read(const std::vector<SeriesPoint>& charging,
                                                                         const std::vector<SeriesPoint>& inUse,
                                                                         Date rangeStart) {
  // Shared by both calls below, so it ends as the earliest point of either side.
  std::optional<Date> earliest;
  BatteryTemperatureSummary summary;
  summary.charging = sideOf(charging, rangeStart, earliest);
  summary.inUse = sideOf(inUse, rangeStart, earliest);
  if (!earliest) return std::nullopt;
  // The start is given only when the readings begin notably later than the range.
  if (referenceSeconds(*earliest) - referenceSeconds(rangeStart) > lateStart) summary.since = earliest;
  return summary;
}

}  // namespace ombrelith::core
