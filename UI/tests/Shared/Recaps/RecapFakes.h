/*
 * Serves one in-memory record through several store interfaces, so a test can fill the record,
 * hand a store to the code under test and then inspect what was asked. A view's logged read first
 * goes through Recorded::call, which writes its name down and decides whether it fails; only then
 * is an answer built from the record. The views hold a reference to the same Recorded, so they
 * share one log and the order between different stores can be checked. Saves and a few unused
 * reads return an empty success and leave no trace in the log. The crash and update sources stand
 * apart: they keep their own lists and note their own questions.
 */
#pragma once

// A recorded history for the recap, update and launch tests: one set of
// records read through any chosen set of store views (a store may lack any
// of them), with any call made to fail, and every call written down in
// order.

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Core/Analyses/AppLaunchTimes.h"
#include "Core/Analyses/HistoryNote.h"
#include "Core/Developer/AgentHistoryStore.h"
#include "Core/Devices/CrashReport.h"
#include "Core/Devices/SoftwareUpdates.h"
#include "Core/Devices/TimeInFront.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Records/Stores.h"

namespace ombrelith::ui::recap_fakes {

using core::Date;
using core::Metric;
using core::StoreError;
template <class T>
using Answer = std::expected<T, StoreError>;

// Seconds since the reference date. The ranking map uses this value as its key, so a lookup hits
// only when both dates give exactly the same number.
inline double at(Date date) { return core::referenceSeconds(date); }

// Must outlive the views, which keep a reference to it. Because of that reference, assigning an
// empty Recorded in mid-test gives the existing store new data, a cleared log and the default rule
// that nothing fails.
struct Recorded {
  struct Front {
    core::AppIdentity app;
    Date start;
    Date end;
  };
  std::vector<Front> front;
  std::map<Metric, std::vector<core::SeriesPoint>> points;
  std::map<Metric, std::vector<core::DayValue>> daily;
  // Per-day rankings by the start of the asked window; others from `top`.
  std::map<std::pair<Metric, double>, std::vector<core::AppTotal>> dayTop;
  // Used when dayTop has no entry for the asked window start. A metric missing here as well gives
  // an empty ranking.
  std::map<Metric, std::vector<core::AppTotal>> top;
  // One figure per metric, returned for any window, so a test that asks about two periods gets the
  // same total for both.
  std::map<Metric, double> totals;
  std::vector<core::AgentUsage> agents;
  std::vector<core::HistoryNote> notes;
  std::vector<core::AppLaunch> launches;
  std::optional<Date> firstRecorded;
  // A call fails when this answers true for its name and window start.
  std::function<bool(const std::string& call, Date from)> fails = [](const std::string&, Date) { return false; };
  std::vector<std::string> calls;

  // Returns true when the caller must answer with an error. The name is logged before the failure
  // rule is asked, so failed reads are counted too. Reads without a window pass a default Date to
  // the rule.
  bool call(std::string name, Date from = {}) {
    calls.push_back(name);
    return fails(name, from);
  }
  // Compares whole names, and some names carry arguments: "topApps cpu 40" and "topApps cpu 200"
  // are counted apart.
  std::size_t count(const std::string& name) const {
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), name));
  }
};

class FocusView : public core::FocusStore {
 public:
  explicit FocusView(Recorded& r) : r_(r) {}
  Answer<void> saveSpan(const core::AppIdentity&, Date, Date) override { return {}; }
  // Adds up, per app id, the part of each stretch that lies inside the window. A stretch from 9:00
  // to 10:00 asked from 9:30 gives 1,800 seconds.
  Answer<std::vector<core::AppTotal>> timeByApp(Date from, Date to, std::int64_t limit) override {
    if (r_.call("timeByApp", from)) return std::unexpected(StoreError{});
    std::map<std::string, core::AppTotal> byApp;
    for (const auto& span : r_.front) {
      const double seconds = std::min(at(span.end), at(to)) - std::max(at(span.start), at(from));
      // A stretch outside the window gives a negative difference, and one that only touches its
      // edge gives zero. Skipping both keeps apps without time in the window out of the list.
      if (seconds <= 0) continue;
      auto& total = byApp[span.app.id];
      total.app = span.app;
      total.value += seconds;
    }
    std::vector<core::AppTotal> list;
    for (auto& [id, total] : byApp) list.push_back(total);
    // The map delivers apps in id order and the sort is stable, so apps with equal time come out
    // by id and results stay repeatable.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.value > b.value; });
    if (list.size() > static_cast<std::size_t>(limit)) list.resize(static_cast<std::size_t>(limit));
    return list;
  }
  Answer<double> totalTime(Date from, Date to) override {
    if (r_.call("totalTime", from)) return std::unexpected(StoreError{});
    double sum = 0;
    // The same clipping as in timeByApp. Without the floor at zero, stretches outside the window
    // would be subtracted from the sum.
    for (const auto& span : r_.front) sum += std::max(0.0, std::min(at(span.end), at(to)) - std::max(at(span.start), at(from)));
    return sum;
  }
  // The stretches need not be added in time order, so the earliest is searched for. An empty
  // record is a successful answer without a date, which differs from a failed read.
  Answer<std::optional<Date>> firstStart() override {
    if (r_.call("firstStart")) return std::unexpected(StoreError{});
    std::optional<Date> first;
    for (const auto& span : r_.front)
      if (!first || span.start < *first) first = span.start;
    return first;
  }
  Answer<std::map<std::string, Date>> lastFrontByApp() override { return std::map<std::string, Date>{}; }
  Answer<std::vector<core::FocusStretch>> spans(Date, Date) override { return std::vector<core::FocusStretch>{}; }

 private:
  Recorded& r_;
};

class DailyView : public core::DailyHistoryStore {
 public:
  explicit DailyView(Recorded& r) : r_(r) {}
  // The number of days only goes into the logged name; the stored list is returned whole. A metric
  // without data gets an empty list.
  Answer<std::vector<core::DayValue>> dailyValues(Metric metric, int days) override {
    if (r_.call("dailyValues " + std::string(core::toString(metric)) + " " + std::to_string(days)))
      return std::unexpected(StoreError{});
    return r_.daily[metric];
  }
  Answer<std::vector<core::SeriesPoint>> series(Metric metric, const std::optional<std::string>&, Date from,
                                                Date to) override {
    if (r_.call("series " + std::string(core::toString(metric)), from)) return std::unexpected(StoreError{});
    std::vector<core::SeriesPoint> inside;
    // The window includes its start and excludes its end, so a point on the border of two
    // neighbouring windows belongs to the later one only.
    for (const auto& point : r_.points[metric])
      if (point.at >= from && point.at < to) inside.push_back(point);
    return inside;
  }
  // The ranking is chosen by metric and exact window start; the window's end plays no part.
  Answer<std::vector<core::AppTotal>> topApps(Metric metric, Date from, Date, int limit) override {
    if (r_.call("topApps " + std::string(core::toString(metric)) + " " + std::to_string(limit), from))
      return std::unexpected(StoreError{});
    const auto day = r_.dayTop.find({metric, at(from)});
    // A copy, so cutting it to the limit below leaves the record whole for the next read.
    auto list = day != r_.dayTop.end() ? day->second : r_.top[metric];
    if (list.size() > static_cast<std::size_t>(limit)) list.resize(static_cast<std::size_t>(limit));
    return list;
  }
  Answer<std::vector<core::AppTotal>> appTotals(const std::vector<Metric>&, Date, Date, int) override {
    return std::vector<core::AppTotal>{};
  }
  // The logged name lists the metrics in the order asked, such as "total netIn netOut". A failure
  // rule or count must use that same order to match.
  Answer<double> total(const std::vector<Metric>& metrics, Date from, Date) override {
    std::string name = "total";
    for (auto metric : metrics) name += " " + std::string(core::toString(metric));
    if (r_.call(name, from)) return std::unexpected(StoreError{});
    double sum = 0;
    for (auto metric : metrics) sum += r_.totals[metric];
    return sum;
  }
  Answer<std::optional<Date>> firstRecorded() override {
    if (r_.call("firstRecorded")) return std::unexpected(StoreError{});
    return r_.firstRecorded;
  }

 private:
  Recorded& r_;
};

class AgentView : public core::AgentHistoryStore {
 public:
  explicit AgentView(Recorded& r) : r_(r) {}
  Answer<void> saveAgentUsage(const std::vector<core::AgentUsage>&) override { return {}; }
  Answer<void> mergeAgentUsage(const std::vector<core::AgentUsage>&) override { return {}; }
  Answer<std::vector<core::AgentUsage>> agentUsage(Date from, Date to) override {
    if (r_.call("agentUsage", from)) return std::unexpected(StoreError{});
    std::vector<core::AgentUsage> inside;
    // A row belongs to the window in which it starts, even if its time runs past the end.
    for (const auto& row : r_.agents)
      if (row.start >= from && row.start < to) inside.push_back(row);
    return inside;
  }

 private:
  Recorded& r_;
};

class NoteView : public core::NoteStore {
 public:
  explicit NoteView(Recorded& r) : r_(r) {}
  Answer<void> save(const core::HistoryNote&) override { return {}; }
  Answer<void> remove(const core::UUID&) override { return {}; }
  Answer<std::vector<core::HistoryNote>> notes(Date from, Date to) override {
    if (r_.call("notes", from)) return std::unexpected(StoreError{});
    std::vector<core::HistoryNote> inside;
    for (const auto& note : r_.notes)
      if (note.at >= from && note.at < to) inside.push_back(note);
    return inside;
  }

 private:
  Recorded& r_;
};

class LaunchView : public core::AppLaunchStore {
 public:
  explicit LaunchView(Recorded& r) : r_(r) {}
  Answer<void> saveLaunch(const core::AppLaunch&) override { return {}; }
  Answer<std::vector<core::AppLaunch>> launches(Date from, Date to) override {
    if (r_.call("launches", from)) return std::unexpected(StoreError{});
    std::vector<core::AppLaunch> inside;
    for (const auto& launch : r_.launches)
      if (launch.at >= from && launch.at < to) inside.push_back(launch);
    return inside;
  }

 private:
  Recorded& r_;
};

// The history with the chosen views.
template <class... Views>
class History final : public core::HistoryStore, public Views... {
 public:
  // The same record goes to each chosen view. With no views the expansion is empty and the
  // parameter is unused, hence the attribute.
  explicit History([[maybe_unused]] Recorded& r) : Views(r)... {}
  Answer<void> record(const core::Snapshot&) override { return {}; }
  // This and the following overrides answer HistoryStore's own interface, which BareHistory needs
  // too. They do not touch the record, so calls to them never show up in its log.
  Answer<std::vector<core::SeriesPoint>> series(Metric, const std::optional<std::string>&, core::HistoryRange) override {
    return std::vector<core::SeriesPoint>{};
  }
  Answer<std::vector<core::AppTotal>> topApps(Metric, core::HistoryRange, std::int64_t) override {
    return std::vector<core::AppTotal>{};
  }
  Answer<std::vector<core::AppTotal>> topAppsBefore(Metric, core::HistoryRange, std::int64_t) override {
    return std::vector<core::AppTotal>{};
  }
  Answer<double> total(Metric, core::HistoryRange) override { return 0.0; }
  Answer<void> flush() override { return {}; }
  std::uint64_t fileSize() override { return 0; }
  Answer<void> eraseAll() override { return {}; }
  void setRetentionDays(std::int64_t) override {}
};

using FullHistory = History<FocusView, DailyView, AgentView, NoteView, LaunchView>;
using BareHistory = History<>;

// Returns reports at or after the asked date, in list order and with no upper limit. Each asked
// date is kept, so the size of `asked` is the number of reads.
class ListedCrashes : public core::CrashReportSource {
 public:
  std::vector<core::CrashReport> reports(Date since) override {
    asked.push_back(since);
    std::vector<core::CrashReport> found;
    for (const auto& report : list)
      if (report.at >= since) found.push_back(report);
    return found;
  }
  std::vector<core::CrashReport> list;
  std::vector<Date> asked;
};

// Hands back its list unfiltered, whatever apps and date it is asked for. The question is checked
// separately: askedApps and askedSince hold the latest one, `asked` the number of them.
class ListedUpdates : public core::SoftwareUpdateSource {
 public:
  std::vector<core::PendingUpdate> pendingUpdates() override { return {}; }
  std::vector<core::InstalledUpdate> installedUpdates(const std::vector<core::AppIdentity>& apps, Date since) override {
    askedApps = apps;
    askedSince = since;
    ++asked;
    return list;
  }
  std::vector<core::InstalledUpdate> list;
  std::vector<core::AppIdentity> askedApps;
  Date askedSince;
  int asked = 0;
};

// The id doubles as the name, so two identities made from the same id and kind have the same id,
// name and kind.
inline core::AppIdentity app(std::string id, core::AppIdentity::Kind kind = core::AppIdentity::Kind::app) {
  core::AppIdentity identity;
  identity.id = id;
  identity.name = id;
  identity.kind = kind;
  return identity;
}

}  // namespace ombrelith::ui::recap_fakes
