#pragma once

// The build (or test) times of one project: its tool, its timed runs, its
// latest run, and the median durations of the last week and the three weeks
// before.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Core/Developer/BuildRun.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct ProjectBuilds {
  std::string project;                  // may be empty
  std::string tool;                     // the tool most of the runs used
  std::int64_t count = 0;               // timed runs
  BuildRun last;                        // the latest run, preferring complete ones
  std::optional<double> recentMedian;   // seconds, runs of the last 7 days; absent with fewer than 3
  std::optional<double> earlierMedian;  // seconds, runs from 28 to 7 days ago; absent with fewer than 3

  // The project, U+001F, the tool.
  std::string id() const { return project + '\x1f' + tool; }
  // At least 1.25 times the earlier median and 10 seconds longer.
  bool isSlower() const {
    return recentMedian && earlierMedian && *recentMedian >= 1.25 * *earlierMedian &&
           *recentMedian - *earlierMedian >= 10;
  }
  // At most 0.8 times the earlier median and 10 seconds shorter.
  bool isFaster() const {
    return recentMedian && earlierMedian && *recentMedian <= 0.8 * *earlierMedian &&
           *earlierMedian - *recentMedian >= 10;
  }

  friend bool operator==(const ProjectBuilds&, const ProjectBuilds&) = default;
};
OMBRELITH_RECORD(ProjectBuilds, project, tool, count, last, recentMedian, earlierMedian);

}  // namespace ombrelith::core
