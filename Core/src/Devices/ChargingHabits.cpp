/*
 * Reads charging habits out of level, on-battery and temperature series and turns them into
 * advice. read walks the level points in time order, looks up the other two series at the same
 * times, and counts buckets spent full, charging and charging while warm, along with separate runs
 * at a low level. advice compares the resulting figures with fixed limits. The level series must
 * be sorted by time, as its first and last points give the span.
 */
#include "Core/Devices/ChargingHabits.h"

#include <algorithm>
#include <unordered_map>

#include "Core/Devices/HeatByApp.h"

namespace ombrelith::core {

namespace {

// Time to value; of two points at one time the first counts.
std::unordered_map<double, double> lookup(const std::vector<SeriesPoint>& points) {
  // Keys are compared exactly, so a point is found only if both series carry the identical time.
  std::unordered_map<double, double> map;
  map.reserve(points.size());
  for (const auto& p : points) map.try_emplace(referenceSeconds(p.at), p.average);
  return map;
}

}  // namespace

std::optional<ChargingHabits> ChargingHabits::read(const std::vector<SeriesPoint>& level,
                                                   const std::vector<SeriesPoint>& onBattery,
                                                   const std::vector<SeriesPoint>& temperature, double bucket) {
  if (static_cast<std::int64_t>(level.size()) < minimumBuckets) return std::nullopt;
  const auto battery = lookup(onBattery);
  const auto temperatures = lookup(temperature);
  std::vector<double> allTemperatures;
  allTemperatures.reserve(temperature.size());
  for (const auto& p : temperature) allTemperatures.push_back(p.average);
  // Without a temperature above 0 this is infinity, so no bucket counts as warm.
  const double warmFrom = HeatByApp::warmFrom(allTemperatures);

  std::int64_t full = 0, charging = 0, warmCharging = 0, lowRuns = 0;
  const SeriesPoint* previous = nullptr;
  bool previousLow = false;
  for (const auto& p : level) {
    const double v = p.average;
    const double at = referenceSeconds(p.at);
    const auto share = battery.find(at);
    // A bucket with no on-battery share is not taken as plugged in. It still updates the low run
    // and the previous level below.
    if (share != battery.end() && share->second < onPowerBelow) {
      if (v >= fullFrom) ++full;
      if (previous && v < fullFrom && v - previous->average >= chargingRise) {
        ++charging;
        const auto t = temperatures.find(at);
        if (t != temperatures.end() && t->second >= warmFrom) ++warmCharging;
      }
    }
    const bool low = v > 0 && v < lowBelow;
    // Counts entries into the low range, not buckets. With a limit of 20, the levels 25, 15, 12,
    // 30, 18 make two runs. A level of 0 is not low and ends a run.
    if (low && !previousLow) ++lowRuns;
    previousLow = low;
    previous = &p;
  }

  const double span = referenceSeconds(level.back().at) - referenceSeconds(level.front().at);
  ChargingHabits habits;
  // The span runs between the points' times, so one bucket is added for the last point: 24 hourly
  // points span 23 hours but cover one day.
  const double days = (bucket + span) / 86'400;
  habits.days = days > 1 ? days : 1;  // also when the bucket length is not a number
  habits.fullHoursPerDay = bucket * static_cast<double>(full) / 3600 / habits.days;
  habits.warmChargingShare = charging > 0 ? static_cast<double>(warmCharging) / static_cast<double>(charging) : 0;
  habits.lowRuns = lowRuns;
  return habits;
}

std::vector<ChargingHabits::Advice> ChargingHabits::advice() const {
  std::vector<Advice> out;
  if (fullHoursPerDay >= fullHoursAdvice) out.emplace_back(SitsAtFull{fullHoursPerDay});
  if (warmChargingShare >= warmShareAdvice) out.emplace_back(ChargesWarm{warmChargingShare});
  if (lowRuns >= lowRunsAdvice) out.emplace_back(RunsLow{lowRuns});
  // Fine appears only alone, so the returned list is never empty.
  if (out.empty()) out.emplace_back(Fine{});
  return out;
}

}  // namespace ombrelith::core
