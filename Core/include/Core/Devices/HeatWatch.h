#pragma once

// A rolling ten-minute memory of whether each snapshot found the system's
// thermal pressure high, answering how many minutes of the window were hot.
// The alert engine's heat check owns one and feeds it every snapshot.

#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Records/SystemSample.h"

namespace ombrelith::core {

struct Snapshot;

class HeatWatch {
 public:
  // How far back the watch looks, in seconds.
  static constexpr double window = 600.0;
  // The most one sample counts for, in seconds: a long gap without
  // snapshots counts as a minute at most.
  static constexpr double longestSampleSeconds = 60.0;

  // Forgets samples older than the window or later than `now`, adds this one
  // (hot at serious or critical pressure) and returns the hot minutes: each
  // hot sample counts the time to the next one (the newest to `now`), at
  // most a minute.
  double record(std::optional<ThermalPressure> pressure, Date now);

  // The name of the app (kind app only) with the highest processor use in
  // the snapshot; the first in its list among equals. Nothing without one.
  static std::optional<std::string> busiest(const Snapshot& snapshot);

 private:
  struct Sample {
    Date at;
    bool isHot = false;
  };
  std::vector<Sample> samples_;  // oldest first
};

}  // namespace ombrelith::core
