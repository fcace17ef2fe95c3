/*
 * Holds the rules behind the app list, apart from any widget: what a search matches, which apps
 * and processes are shown in what order, how figures read, which rows are open and how a browser's
 * processes are grouped. A search becomes an AppListMatch, which visibleApps, processes and the
 * open rows then read; no match object means no search, while an empty one means that nothing was
 * found. The browser split reads process arguments through a cache, since they are asked for again
 * at each rebuild of an open row. The list rules keep no state of their own; that lies in the open
 * rows and the cache.
 */
#include "UI/Shared/Apps/AppListRules.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>

#include "Core/Foundation/Formatters.h"
#include "Core/Records/ProcessArgumentReading.h"
#include "Core/Records/QuickSearch.h"
#include "Foundation/Texts.h"

namespace ombrelith::ui {

namespace applist_rules {

// Unicode white space and line breaks at both ends.
std::string trimmedSearch(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// Keys are mapped before comparing: an absent figure or NaN ranks -1.
double processKey(const core::ProcessSample& process, core::Metric metric) {
  const auto value = process.value(metric);
  return value && !std::isnan(*value) ? *value : -1;
}

}  // namespace applist_rules

// Reads the whole text as a signed 32-bit number: "+42" gives 42, while "42a", "4 2" and a lone
// sign give nothing.
std::optional<std::int32_t> AppListRules::searchedPID(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::int64_t magnitude = 0;
  for (char c : text) {
    magnitude = magnitude * 10 + (c - '0');
    // Stopping inside the loop keeps a long row of digits from overflowing the 64-bit sum. The
    // bound is one above the 32-bit maximum because -2147483648 is valid; the positive 2147483648
    // is turned away by the check after the sign is applied.
    if (magnitude > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// Looks for the folded search text in app names first and then in process names or as an exact
// PID. Searching "12" finds the process with PID 12, but not PID 123 unless a name contains "12".
std::optional<AppListMatch> AppListRules::match(const std::string& search, const std::vector<core::AppAggregate>& apps,
                                                const ProcessesByApp& processesByApp) {
  const auto trimmed = applist_rules::trimmedSearch(search);
  if (trimmed.empty()) return std::nullopt;
  const auto sought = core::QuickSearch::fold(trimmed);
  const auto pid = searchedPID(trimmed);
  const auto holds = [&sought](const std::string& name) {
    return core::QuickSearch::fold(name).find(sought) != std::string::npos;
  };
  AppListMatch found;
  for (const auto& app : apps) {
    if (holds(app.app.name)) {
      // An app found by its own name gets no PID set, which tells processes to show all of its
      // processes rather than a part.
      found.appIDs.insert(app.app.id);
      continue;
    }
    const auto entry = processesByApp.find(app.app.id);
    if (entry == processesByApp.end()) continue;
    std::set<std::int32_t> pids;
    for (const auto& process : entry->second)
      if ((pid && process.pid == *pid) || holds(process.name)) pids.insert(process.pid);
    if (pids.empty()) continue;
    found.appIDs.insert(app.app.id);
    found.pidsByApp.emplace(app.app.id, std::move(pids));
  }
  // May be empty, and that differs from nothing: visibleApps then hides every app instead of
  // showing them all.
  return found;
}

std::vector<core::AppAggregate> AppListRules::visibleApps(const std::vector<core::AppAggregate>& apps,
                                                          core::Metric metric,
                                                          const std::optional<AppListMatch>& match) {
  std::vector<core::AppAggregate> kept;
  kept.reserve(apps.size());
  for (const auto& app : apps)
    if (!match || match->appIDs.contains(app.app.id)) kept.push_back(app);
  // The ranking is done after the filter, by the metric's value.
  return core::AppAggregate::ranked(std::move(kept),
                                    [metric](const core::AppAggregate& app) { return app.value(metric); });
}

std::vector<core::ProcessSample> AppListRules::processes(const std::string& appID, const ProcessesByApp& processesByApp,
                                                         core::Metric metric,
                                                         const std::optional<AppListMatch>& match) {
  std::vector<core::ProcessSample> out;
  const auto entry = processesByApp.find(appID);
  if (entry == processesByApp.end()) return out;
  // Null stands for no restriction. It stays null without a search and for an app that matched by
  // its own name.
  const std::set<std::int32_t>* only = nullptr;
  if (match && !match->pidsByApp.empty())
    if (const auto pids = match->pidsByApp.find(appID); pids != match->pidsByApp.end()) only = &pids->second;
  for (const auto& process : entry->second)
    if (!only || only->contains(process.pid)) out.push_back(process);
  // Largest figure first. Missing figures rank as -1 and so fall below a true 0; NaN is mapped the
  // same way, as it would break the ordering that the sort needs. Equal figures keep the order
  // they came in.
  std::stable_sort(out.begin(), out.end(), [metric](const auto& a, const auto& b) {
    return applist_rules::processKey(a, metric) > applist_rules::processKey(b, metric);
  });
  return out;
}

// Only the energy metric has a total, and its presence is what makes rowFigure show shares. Apps
// without a figure count as 0.
std::optional<double> AppListRules::total(const std::vector<core::AppAggregate>& apps, core::Metric metric) {
  if (metric != core::Metric::energyImpact) return std::nullopt;
  double sum = 0;
  for (const auto& app : apps) sum += app.energyImpact.value_or(0);
  return sum;
}

std::string AppListRules::rowFigure(std::optional<double> value, core::Metric metric, std::optional<double> total) {
  if (!total) return core::Formatters::metric(value, metric);
  if (!value) return "\u2013";
  // A value of 5 in a total of 20 gives 25. A total of 0 gives 0 rather than a division by zero.
  const double share = *total > 0 ? *value / *total * 100 : 0;
  return core::Formatters::percent(share, 0);
}

std::optional<std::int32_t> AppListRules::smallestPID(const std::string& appID, const ProcessesByApp& processesByApp) {
  const auto entry = processesByApp.find(appID);
  if (entry == processesByApp.end() || entry->second.empty()) return std::nullopt;
  return std::min_element(entry->second.begin(), entry->second.end(),
                          [](const auto& a, const auto& b) { return a.pid < b.pid; })
      ->pid;
}

std::vector<std::int32_t> AppListRules::pids(const std::string& appID, const ProcessesByApp& processesByApp) {
  std::vector<std::int32_t> out;
  if (const auto entry = processesByApp.find(appID); entry != processesByApp.end())
    for (const auto& process : entry->second) out.push_back(process.pid);
  return out;
}

// ---- Open rows ----------------------------------------------------------------

bool AppListOpenRows::isExpanded(const std::string& appID, const std::optional<AppListMatch>& match) const {
  // A row the user opened stays open whatever the search. Apart from that, a search opens rows in
  // which single processes matched, unless the user has closed them during it.
  if (expanded_.contains(appID)) return true;
  if (!match || match->pidsByApp.empty() || !match->pidsByApp.contains(appID)) return false;
  return !collapsedInSearch_.contains(appID);
}

void AppListOpenRows::setExpanded(bool open, const std::string& appID) {
  if (open) {
    expanded_.insert(appID);
    collapsedInSearch_.erase(appID);
  } else {
    expanded_.erase(appID);
    // Removing the app from the opened rows is not enough, since a matching search would open the
    // row at once again; this remembers that it was closed by hand.
    collapsedInSearch_.insert(appID);
  }
}

// ---- Browser split ------------------------------------------------------------

ProcessArgumentsCache::Arguments ProcessArgumentsCache::arguments(const std::vector<core::ProcessSample>& processes,
                                                                  core::ProcessArgumentReading& reader, bool all) {
  Arguments result;
  for (const auto& process : processes) {
    // Unless all are wanted, arguments are read only where the name alone does not settle the
    // role.
    if (!all && !core::BrowserProcessRules::needsArguments(process.name)) continue;
    auto found = cache_.find(process.pid);
    // A PID can be given to a new process after the old one ends, so an entry counts only while
    // the name is the same as well. What the reader returns is stored even if it is empty, so it
    // is not asked again.
    if (found == cache_.end() || found->second.name != process.name)
      found = cache_.insert_or_assign(process.pid, Entry{process.name, reader.arguments(process.pid)}).first;
    result[process.pid] = found->second.arguments;
  }
  // Past the limit the cache is cut back to the processes of this call, whose entries come from
  // the result without another read. Entries of other apps are read again when needed.
  if (cache_.size() > limit) {
    cache_.clear();
    for (const auto& process : processes)
      if (auto entry = result.find(process.pid); entry != result.end())
        cache_[process.pid] = Entry{process.name, entry->second};
  }
  return result;
}

namespace applist_rules {

// A child process shows its role by one of two forms: exactly "-contentproc", or an argument
// starting with "--type=".
bool hasRoleArgument(const std::vector<std::string>& arguments) {
  return std::any_of(arguments.begin(), arguments.end(),
                     [](const std::string& a) { return a == "-contentproc" || a.starts_with("--type="); });
}

// On Linux the main process bears the helpers' own name and no role: the
// first process without a role whose name a process with one shares.
std::optional<std::string> linuxMainName(const std::vector<core::ProcessSample>& processes,
                                         const ProcessArgumentsCache::Arguments& arguments) {
  std::set<std::string> helperNames;
  for (const auto& process : processes)
    if (auto found = arguments.find(process.pid); found != arguments.end() && hasRoleArgument(found->second))
      helperNames.insert(process.name);
  // Without a single process that carries a role there are no helpers to compare with, so no name
  // can be singled out.
  if (helperNames.empty()) return std::nullopt;
  for (const auto& process : processes) {
    auto found = arguments.find(process.pid);
    // Empty arguments prove nothing about the role, so such a process is passed over instead of
    // being taken for the main one.
    if (found != arguments.end() && !found->second.empty() && !hasRoleArgument(found->second) &&
        helperNames.contains(process.name))
      return process.name;
  }
  return std::nullopt;
}

// A Linux app's main process is named after its executable, which is
// usually its desktop id, that id's last part or its name in lower case
// ("firefox" for "org.mozilla.firefox", "Firefox").
std::optional<std::string> executableMainName(const core::AppIdentity& app,
                                              const std::vector<core::ProcessSample>& processes) {
  std::vector<std::string> candidates;
  if (app.bundleID) {
    candidates.push_back(*app.bundleID);
    // For an id without a dot rfind gives npos, and adding 1 wraps it to 0, so the whole id is
    // used.
    candidates.push_back(app.bundleID->substr(app.bundleID->rfind('.') + 1));
  }
  candidates.push_back(QString::fromStdString(app.name).toLower().toStdString());
  for (const auto& process : processes) {
    // A process that bears the app's own name needs no substitute. The processes are gone through
    // in order, so whichever case comes first decides.
    if (process.name == app.name) return std::nullopt;
    if (std::find(candidates.begin(), candidates.end(), process.name) != candidates.end()) return process.name;
  }
  return std::nullopt;
}

}  // namespace applist_rules

// Returns nothing when the app has too few processes, when neither names nor arguments can tell
// the roles, or when groups finds no grouping. Otherwise it settles the main process's name, which
// the roles are judged against, and keeps the arguments so that label can classify rows without
// reading them again.
std::optional<BrowserSplit> BrowserSplitRules::split(const core::AppAggregate& app,
                                                     const ProcessesByApp& processesByApp, core::Metric metric,
                                                     ProcessArgumentsCache& cache,
                                                     core::ProcessArgumentReading& reader) {
  const auto entry = processesByApp.find(app.app.id);
  // Fewer than four processes are not split.
  if (entry == processesByApp.end() || entry->second.size() < 4) return std::nullopt;
  const auto& processes = entry->second;
  // Tries the names alone, with no arguments. One process recognised as pages is enough to show
  // that the names tell the role.
  const bool pagesByName = std::any_of(processes.begin(), processes.end(), [&](const auto& process) {
    return core::BrowserProcessRules::classify(process.name, {}, app.app.name) == core::BrowserProcessKind::pages;
  });
  const bool isBrowser = app.app.bundleID && core::BrowserProcessRules::browserBundleIDs().contains(*app.app.bundleID);
  // Linux names say nothing of the role: a known browser, or an app whose
  // processes share a name, has every process's arguments read (never an
  // app whose helpers name their role, as the engine's helpers elsewhere do).
  bool byArguments = false;
  if (!pagesByName) {
    std::set<std::string> names;
    bool namesSayRoles = false;
    for (const auto& process : processes) {
      names.insert(process.name);
      namesSayRoles = namesSayRoles || process.name.find(" Helper") != std::string::npos;
    }
    // Fewer distinct names than processes means that some share one: five processes with three
    // names qualify, five with five do not unless the app is a known browser.
    byArguments = !namesSayRoles && (isBrowser || names.size() < processes.size());
    if (!byArguments) return std::nullopt;
  }
  auto arguments = cache.arguments(processes, reader, byArguments);
  std::string appName = app.app.name;
  if (byArguments)
    if (auto main = applist_rules::linuxMainName(processes, arguments)) appName = *main;
  // Runs if the arguments gave no other name than the app's own. It compares names only, so it
  // also serves apps whose arguments were not all read.
  if (appName == app.app.name)
    if (auto main = applist_rules::executableMainName(app.app, processes)) appName = *main;
  auto groups = core::BrowserProcessRules::groups(processes, appName, metric, arguments);
  if (!groups) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& process : processes) names.push_back(process.name);
  return BrowserSplit{std::move(*groups), std::move(arguments), core::BrowserProcessRules::mainName(names, appName),
                      isBrowser};
}

// Classifies with the main name and arguments saved in the split, so a row's label agrees with the
// groups. A process whose arguments were not read is judged by its name alone.
std::optional<std::string> BrowserSplitRules::label(const core::ProcessSample& process, const BrowserSplit& split) {
  static const std::vector<std::string> none;
  const auto found = split.arguments.find(process.pid);
  const auto kind = core::BrowserProcessRules::classify(
      process.name, found != split.arguments.end() ? found->second : none, split.mainName);
  if (!kind) return std::nullopt;
  return processLabel(*kind, split.isBrowser);
}

// Names a whole group, in the plural where it can hold several. Apps that are not browsers have
// windows where browsers have tabs.
std::string BrowserSplitRules::groupTitle(core::BrowserProcessKind kind, bool isBrowser) {
  using K = core::BrowserProcessKind;
  switch (kind) {
    case K::main:
      return isBrowser ? uiText("Browser") : uiText("App");
    case K::pages:
      return isBrowser ? uiText("Tabs") : uiText("Windows");
    case K::extensions:
      return uiText("Extensions");
    case K::gpu:
      return uiText("GPU");
    case K::network:
      return uiText("Network");
    case K::plugins:
      return uiText("Plug-ins");
    // Shares the fallback below with any value the switch does not name.
    case K::utility:
      break;
  }
  return uiText("Other");
}

// The singular form for one row. Main and utility processes get no label, which leaves the list
// model free to describe them by their name.
std::optional<std::string> BrowserSplitRules::processLabel(core::BrowserProcessKind kind, bool isBrowser) {
  using K = core::BrowserProcessKind;
  switch (kind) {
    case K::pages:
      return isBrowser ? uiText("Tab") : uiText("Window");
    case K::extensions:
      return uiText("Extension");
    case K::gpu:
      return uiText("GPU");
    case K::network:
      return uiText("Network");
    case K::plugins:
      return uiText("Plug-in");
    case K::main:
    case K::utility:
      break;
  }
  return std::nullopt;
}

}  // namespace ombrelith::ui
