#pragma once

// The figures of the minute being recorded: per app and for the whole
// machine (app id "*"), the sum, count and maximum of every metric over the
// snapshots of one minute. Pure in-memory sums, so recording a snapshot never
// touches the database.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>

#include "Core/Records/AppIdentity.h"
#include "Core/Records/Metric.h"
#include "Core/Records/Snapshot.h"

namespace ombrelith::history {

inline constexpr std::size_t metricCount = 21;

// One value per metric, in Metric order; absent where the snapshot has none.
using MetricValues = std::array<std::optional<double>, metricCount>;

struct MetricAccumulator {
  double sum = 0;
  std::int64_t reported = 0;  // snapshots that gave a finite value
  double maximum = -std::numeric_limits<double>::infinity();
};

struct BucketAccumulator {
  std::int64_t samples = 0;
  std::array<MetricAccumulator, metricCount> metrics{};

  // Counts the snapshot; adds each finite value (absent, infinite and NaN
  // values leave their metric as it was).
  void add(const MetricValues& values);
};

struct MinuteAccumulator {
  // The id under which the whole machine is recorded.
  static constexpr std::string_view wholeMachine = "*";

  std::int64_t start = 0;  // the minute, in seconds since 1970
  std::unordered_map<std::string, BucketAccumulator> buckets;
  std::unordered_map<std::string, core::AppIdentity> identities;  // the last seen per app id

  // Adds the whole-machine figures to "*" and each app's to its own bucket;
  // an aggregate that claims the id "*" adds nothing.
  void add(const core::Snapshot& snapshot);

  static MetricValues systemValues(const core::Snapshot& snapshot);
  static MetricValues appValues(const core::AppAggregate& app);
};

}  // namespace ombrelith::history
