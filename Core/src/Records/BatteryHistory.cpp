#include "Core/Records/BatteryHistory.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

namespace {

// A rise smaller than this is noise or a top-up, not a charge.
constexpr double chargeRisePoints = 5;
// A drain is only measured over a fall and a time long enough to mean something.
constexpr double drainDropPoints = 3;
constexpr double drainSpanSeconds = 6 * 3600;

}  // namespace

DeviceBatteryInsight::DeviceBatteryInsight(const std::vector<DeviceBatteryPoint>& points, Date /*now*/) {
  if (points.empty()) return;
  const std::size_t last = points.size() - 1;
  auto level = [&](std::size_t k) { return points[k].percent; };

  // The current discharge starts after the last rise; the level never rises
  // within it.
  std::size_t r = 0;
  for (std::size_t k = last; k >= 1; --k)
    if (level(k) > level(k - 1)) {
      r = k;
      break;
    }

  // The charge that ended the previous discharge runs back from r to where
  // the level stopped rising.
  std::size_t c = r;
  while (c > 0 && !(level(c - 1) > level(c))) --c;

  if (level(r) - level(c) >= chargeRisePoints) lastCharged = points[r].at;

  const double drop = level(r) - level(last);
  const double elapsed = referenceSeconds(points[last].at) - referenceSeconds(points[r].at);
  if (drop >= drainDropPoints && elapsed >= drainSpanSeconds) {
    drainPerDay = drop / (elapsed / secondsPerDay);
    daysLeft = level(last) / *drainPerDay;
  }
}

OMBRELITH_JSON_FIELDS(BatteryDay);

}  // namespace ombrelith::core
