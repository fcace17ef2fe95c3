/*
 * Condenses build and test runs into summaries by project, latest first. Builds are grouped by
 * project and measured against two time windows reaching back from the given moment. Tests are
 * first split by tool and each group then takes the same path, so a project tested with two tools
 * gets two summaries.
 */
#include "Core/Developer/BuildStats.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "Core/Rules/Baselines.h"

namespace ombrelith::core {

namespace {

// A start that is no number ranks before every other one, so orderings stay
// strict.
double rankOf(Date date) {
  const double seconds = referenceSeconds(date);
  return std::isnan(seconds) ? -std::numeric_limits<double>::infinity() : seconds;
}

void latestFirst(std::vector<ProjectBuilds>& summaries) {
  std::stable_sort(summaries.begin(), summaries.end(), [](const ProjectBuilds& a, const ProjectBuilds& b) {
    return rankOf(a.last.start) > rankOf(b.last.start);
  });
}

std::optional<double> median(const std::vector<double>& durations) {
  if (durations.size() < BuildStats::fewestForMedian) return std::nullopt;
  return Baselines::median(durations);
}

// Needs at least one run, since both the last run and the tool are dereferenced at the end. The
// caller's groups meet this because a group is created only when a run is added to it.
ProjectBuilds summary(const std::string& project, const std::vector<const BuildRun*>& runs, double weekStart,
                      double monthStart) {
  const bool anyComplete = std::any_of(runs.begin(), runs.end(), [](const BuildRun* r) { return !r->isPartial; });
  const BuildRun* last = nullptr;
  for (const BuildRun* r : runs) {
    // A partial run can be the last one only when the project has no complete run.
    if (anyComplete && r->isPartial) continue;
    if (!last || rankOf(r->start) > rankOf(last->start)) last = r;
  }

  std::int64_t count = 0;
  std::vector<double> recent;
  std::vector<double> earlier;
  std::map<std::string, std::int64_t> tools;
  for (const BuildRun* r : runs) {
    // Counted before the timing check, so failed, cancelled and partial runs also help decide
    // which tool is named.
    ++tools[r->tool];
    if (!r->isTimed()) continue;
    ++count;
    const double start = referenceSeconds(r->start);
    // The windows do not overlap: a run from the recent one is left out of the earlier median. A
    // timed run older than both still adds to the count but to neither median.
    if (start >= weekStart)
      recent.push_back(r->duration());
    else if (start >= monthStart)
      earlier.push_back(r->duration());
  }
  const std::string* tool = nullptr;
  std::int64_t most = 0;
  for (const auto& [text, n] : tools)  // in text order: a tie keeps the first
    if (n > most) {
      tool = &text;
      most = n;
    }
  return ProjectBuilds{project, *tool, count, *last, median(recent), median(earlier)};
}

}  // namespace

std::vector<ProjectBuilds> BuildStats::byProject(const std::vector<BuildRun>& runs, Date now) {
  const double weekStart = referenceSeconds(now) - week;
  const double monthStart = referenceSeconds(now) - month;
  std::map<std::string, std::vector<const BuildRun*>> groups;
  for (const auto& run : runs) groups[run.project].push_back(&run);

  std::vector<ProjectBuilds> out;
  out.reserve(groups.size());
  for (const auto& [project, members] : groups) out.push_back(summary(project, members, weekStart, monthStart));
  latestFirst(out);
  return out;
}

std::vector<ProjectBuilds> TestStats::byProject(const std::vector<BuildRun>& runs, Date now) {
  std::map<std::string, std::vector<BuildRun>> byTool;
  for (const auto& run : runs) byTool[run.tool].push_back(run);
  std::vector<ProjectBuilds> out;
  for (const auto& [tool, group] : byTool) {
    auto summaries = BuildStats::byProject(group, now);
    out.insert(out.end(), std::make_move_iterator(summaries.begin()), std::make_move_iterator(summaries.end()));
  }
  // The summaries arrive sorted only within their own tool, so the joined list is sorted again.
  latestFirst(out);
  return out;
}

}  // namespace ombrelith::core
