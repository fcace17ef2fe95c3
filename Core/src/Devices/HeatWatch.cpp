/*
 * Adds up how many minutes within a recent window were spent under serious or critical thermal
 * pressure, and names the app using the most processor time. record depends on samples_ staying in
 * time order, which holds because samples later than now are dropped before the new one is
 * appended.
 */
#include "Core/Devices/HeatWatch.h"

#include <algorithm>
#include <cmath>

#include "Core/Foundation/SortKey.h"
#include "Core/Records/Snapshot.h"

namespace ombrelith::core {

double HeatWatch::record(std::optional<ThermalPressure> pressure, Date now) {
  const double nowSeconds = referenceSeconds(now);
  std::erase_if(samples_, [&](const Sample& s) {
    const double at = referenceSeconds(s.at);
    return nowSeconds - at > window || at > nowSeconds;
  });
  const bool hot = pressure && (*pressure == ThermalPressure::serious || *pressure == ThermalPressure::critical);
  samples_.push_back(Sample{now, hot});

  double seconds = 0;
  for (std::size_t i = 0; i < samples_.size(); ++i) {
    if (!samples_[i].isHot) continue;
    // A sample lasts until the next one, so the newest adds nothing yet. The cap below keeps a
    // long pause between samples from counting as hot throughout.
    const Date until = i + 1 < samples_.size() ? samples_[i + 1].at : now;
    seconds += std::min(referenceSeconds(until) - referenceSeconds(samples_[i].at), longestSampleSeconds);
  }
  return seconds / 60;
}

std::optional<std::string> HeatWatch::busiest(const Snapshot& snapshot) {
  const AppAggregate* best = nullptr;
  for (const auto& app : snapshot.apps) {
    if (app.app.kind != AppIdentity::Kind::app) continue;
    // On a tie the app listed first stays.
    if (!best || sortKey(app.cpuPercent) > sortKey(best->cpuPercent)) best = &app;
  }
  if (!best) return std::nullopt;
  return best->app.name;
}

}  // namespace ombrelith::core
