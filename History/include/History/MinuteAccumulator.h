#pragma once

// The figures of the minute being recorded: per app and for the whole
// machine (app id "*"), the seconds covered and, for every metric, its
// amount (value × seconds), the seconds that reported it and its maximum
// over the snapshots of one minute. Pure in-memory sums, so recording a
// snapshot never touches the database.
//
// A snapshot stands for the time since the one before it (its interval), so
// a minute mixing 1 s and 10 s ticks weighs each by its seconds: averaging
// per snapshot made ten 1 s ticks outweigh one 10 s tick ten to one.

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

// The seconds a snapshot stands for: its interval, at most a minute (a tick
// after a suspend or a stall stands for the minute it falls in, not the
// hours before it); none for the first tick (interval 0) or a backwards one.
double snapshotSeconds(const core::Snapshot& snapshot);

struct MetricAccumulator {
  double amount = 0;          // the sum of value × seconds
  double seconds = 0;         // the seconds of the snapshots that gave a value
  double sum = 0;             // the plain sum of the values
  std::int64_t reported = 0;  // snapshots that gave a finite value
  double maximum = -std::numeric_limits<double>::infinity();

  // The seconds-weighted mean of the values; the plain mean when every
  // reporting snapshot stood for no time (a bucket of first ticks alone).
  double average() const {
    return seconds > 0 ? amount / seconds : sum / static_cast<double>(reported > 0 ? reported : 1);
  }
};

struct BucketAccumulator {
  std::int64_t samples = 0;
  double seconds = 0;  // the seconds its snapshots stand for
  std::array<MetricAccumulator, metricCount> metrics{};

  // Counts the snapshot and its seconds; adds each finite value with that
  // weight (absent, infinite and NaN values leave their metric as it was).
  void add(const MetricValues& values, double seconds);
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
