#pragma once

// What the app list shows of a sample: which apps and processes the search
// finds, their order, what their figures are measured against, which rows
// are open, and how a browser's processes divide by kind. Plain rules over
// the list's inputs and its view state, recomputed at every refresh.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Core/Records/BrowserProcessKind.h"
#include "Core/Records/Metric.h"
#include "Core/Records/Snapshot.h"

namespace ombrelith::core {
class ProcessArgumentReading;
}

namespace ombrelith::ui {

using ProcessesByApp = std::map<std::string, std::vector<core::ProcessSample>>;

// The outcome of a search. Absent means no search is active; present with
// no app ids means nothing was found.
struct AppListMatch {
  std::set<std::string> appIDs;
  // For an app found through its processes, the pids that matched; an app
  // found by its own name has no entry.
  std::map<std::string, std::set<std::int32_t>> pidsByApp;
  friend bool operator==(const AppListMatch&, const AppListMatch&) = default;
};

namespace AppListRules {

// The trimmed search read as a process id: an optional sign, then ASCII
// digits only, within 32 bits ("0123" and "+123" seek 123, "-7" seeks -7).
std::optional<std::int32_t> searchedPID(std::string_view trimmed);
// Absent when the search is empty or white space only.
std::optional<AppListMatch> match(const std::string& search, const std::vector<core::AppAggregate>& apps,
                                  const ProcessesByApp& processesByApp);
// The apps shown, found ones only while searching, largest figure first
// (none counting -1), equal figures by name, equal names by id.
std::vector<core::AppAggregate> visibleApps(const std::vector<core::AppAggregate>& apps, core::Metric metric,
                                            const std::optional<AppListMatch>& match);
// The processes under one app: only the matching ones while the app was
// found through them; largest figure first.
std::vector<core::ProcessSample> processes(const std::string& appID, const ProcessesByApp& processesByApp,
                                           core::Metric metric, const std::optional<AppListMatch>& match);
// What rows are measured against: for Energy score the sum over every app
// (0 for none), else nothing.
std::optional<double> total(const std::vector<core::AppAggregate>& apps, core::Metric metric);
// The figure text of a row: the metric's own figure without a total, else
// the share of the total in whole percents; a dash for no value.
std::string rowFigure(std::optional<double> value, core::Metric metric, std::optional<double> total);
// The smallest pid of an app's processes; none when it has none.
std::optional<std::int32_t> smallestPID(const std::string& appID, const ProcessesByApp& processesByApp);
// Every pid of an app, in the order given; the search does not apply.
std::vector<std::int32_t> pids(const std::string& appID, const ProcessesByApp& processesByApp);

}  // namespace AppListRules

// Which rows the user opened or closed.
class AppListOpenRows {
 public:
  bool isExpanded(const std::string& appID, const std::optional<AppListMatch>& match) const;
  void setExpanded(bool open, const std::string& appID);
  // A new search forgets the rows closed during the last one.
  void searchChanged() { collapsedInSearch_.clear(); }
  const std::set<std::string>& expanded() const { return expanded_; }

 private:
  std::set<std::string> expanded_;
  std::set<std::string> collapsedInSearch_;
};

// The command-line arguments of browser processes, read once per process.
// An entry is kept with the name the process had when it was read: a pid
// reused by a process of another name is read again, not mistaken for the
// earlier one.
class ProcessArgumentsCache {
 public:
  static constexpr std::size_t limit = 2000;
  using Arguments = std::unordered_map<std::int32_t, std::vector<std::string>>;

  // The arguments of the processes that need them: those whose names say
  // they do, or every one with `all` (Linux browsers name their processes
  // alike and tell them apart by arguments). A pass that leaves more than
  // 2,000 entries replaces the cache by its own.
  Arguments arguments(const std::vector<core::ProcessSample>& processes, core::ProcessArgumentReading& reader,
                      bool all = false);
  std::size_t size() const { return cache_.size(); }

 private:
  struct Entry {
    std::string name;
    std::vector<std::string> arguments;
  };
  std::unordered_map<std::int32_t, Entry> cache_;
};

// One app's processes broken down by browser process kind.
struct BrowserSplit {
  std::vector<core::BrowserProcessGroup> groups;
  ProcessArgumentsCache::Arguments arguments;
  std::string mainName;
  bool isBrowser = false;
};

namespace BrowserSplitRules {

// Absent for fewer than four processes, no page process, or fewer than two
// kinds.
std::optional<BrowserSplit> split(const core::AppAggregate& app, const ProcessesByApp& processesByApp,
                                  core::Metric metric, ProcessArgumentsCache& cache,
                                  core::ProcessArgumentReading& reader);
// The kind label of a process row under a split; none for the main and
// the other processes.
std::optional<std::string> label(const core::ProcessSample& process, const BrowserSplit& split);
std::string groupTitle(core::BrowserProcessKind kind, bool isBrowser);
std::optional<std::string> processLabel(core::BrowserProcessKind kind, bool isBrowser);

}  // namespace BrowserSplitRules

}  // namespace ombrelith::ui
