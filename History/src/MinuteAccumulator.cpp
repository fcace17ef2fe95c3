/*
 * Folds snapshots into one bucket for the whole machine and one per app id, weighting readings by
 * the seconds their snapshot covers. The weight is worked out once per snapshot and shared by its
 * buckets, and the latest identity of each app is kept beside them.
 */
#include "History/MinuteAccumulator.h"

#include <algorithm>
#include <cmath>

#include "Core/Foundation/EnumText.h"
#include "History/HistorySchema.h"

namespace ombrelith::history {

// A zero, negative or NaN interval weighs nothing; one of 300 s counts as 60.
double snapshotSeconds(const core::Snapshot& snapshot) {
  const double interval = core::toSeconds(snapshot.interval);
  return interval > 0 ? std::min(interval, 60.0) : 0.0;
}

void BucketAccumulator::add(const MetricValues& values, double weight) {
  ++samples;
  seconds += weight;
  for (std::size_t i = 0; i < metricCount; ++i) {
    const auto& value = values[i];
    // A missing or non-finite reading adds no seconds either, so amount / seconds covers reported
    // time only: 20 for 2 s and 50 for 4 s give 240 / 6 = 40, while sum / reported gives 35.
    if (!value || !std::isfinite(*value)) continue;
    auto& metric = metrics[i];
    metric.amount += *value * weight;
    metric.seconds += weight;
    metric.sum += *value;
    ++metric.reported;
    if (*value >= metric.maximum) metric.maximum = *value;
  }
}

MetricValues MinuteAccumulator::systemValues(const core::Snapshot& snapshot) {
  MetricValues out;
  const auto metrics = core::allCases<core::Metric>();
  for (std::size_t i = 0; i < metricCount; ++i) out[i] = snapshot.systemValue(metrics[i]);
  return out;
}

// Positions must follow the order of core::Metric's cases, which systemValues uses for the same
// buckets.
MetricValues MinuteAccumulator::appValues(const core::AppAggregate& app) {
  MetricValues out;
  out[0] = app.cpuPercent;
  out[1] = static_cast<double>(app.memoryBytes);
  out[2] = app.energyMW;
  out[3] = app.diskReadBPS;
  out[4] = app.diskWriteBPS;
  out[5] = app.netInBPS;
  out[6] = app.netOutBPS;
  out[7] = app.gpuPercent;
  out[8] = app.energyImpact;
  return out;
}

void MinuteAccumulator::add(const core::Snapshot& snapshot) {
  const double weight = snapshotSeconds(snapshot);
  buckets[std::string(wholeMachine)].add(systemValues(snapshot), weight);
  for (const auto& aggregate : snapshot.apps) {
    // An app with this id would be added on top of the machine's own totals.
    if (aggregate.app.id == wholeMachine) continue;
    // Looking up by the existing key first keeps the per-snapshot path free
    // of allocations once the app has a bucket.
    auto bucket = buckets.find(aggregate.app.id);
    if (bucket == buckets.end()) bucket = buckets.emplace(aggregate.app.id, BucketAccumulator{}).first;
    bucket->second.add(appValues(aggregate), weight);
    auto identity = identities.find(aggregate.app.id);
    if (identity == identities.end()) {
      identities.emplace(aggregate.app.id, aggregate.app);
    } else if (!(identity->second == aggregate.app)) {
      identity->second = aggregate.app;
    }
  }
}

}  // namespace ombrelith::history
