#pragma once

// Recorded build runs condensed into one summary per project: its tool, its
// timed runs, its latest run, and whether its runs of the last week took
// longer or shorter than in the three weeks before.

#include <vector>

#include "Core/Developer/BuildRun.h"
#include "Core/Developer/ProjectBuilds.h"
#include "Core/Foundation/Date.h"

namespace ombrelith::core {

struct BuildStats {
  BuildStats() = delete;

  static constexpr double week = 604'800;     // seconds: the recent window
  static constexpr double month = 2'419'200;  // seconds: the whole window read from the history
  static constexpr std::size_t fewestForMedian = 3;

  // One summary per project among the runs (any kinds, any order), latest
  // last run first.
  static std::vector<ProjectBuilds> byProject(const std::vector<BuildRun>& runs, Date now);
};

// The same summaries for test runs, one per project and test tool, so that
// each summary covers the runs of a single tool.
struct TestStats {
  TestStats() = delete;

  static std::vector<ProjectBuilds> byProject(const std::vector<BuildRun>& runs, Date now);
};

}  // namespace ombrelith::core
