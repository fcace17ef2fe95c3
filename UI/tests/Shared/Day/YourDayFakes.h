/*
 * Answers from memory: a test fills the public maps and lists, passes the fakes in, then checks
 * the outcome and what was recorded. A method that records its call does so before it looks at a
 * failure switch, so an attempt shows even when the answer is an error. Stored data is copied out,
 * at times filtered by date or cut to a limit, and stays as the test left it. Held work runs on
 * the caller's thread, inside the call that releases it.
 */
#pragma once

// Fake stores for the day tests: a history that offers every view the day
// readers use and can fail any call, a crash source that counts its reads,
// and a runner that holds work back until a test lets it finish.

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Core/Analyses/HistoryNote.h"
#include "Core/Devices/CrashReport.h"
#include "Core/Devices/PowerEventStore.h"
#include "Core/Devices/TimeInFront.h"
#include "Core/Records/BatteryHistory.h"
#include "Core/Records/Stores.h"
#include "Core/Rules/AlertState.h"
#include "Testing/EmptyDailyHistory.h"

namespace ombrelith::ui::your_day_fakes {

using core::Date;
using core::Metric;
using core::StoreError;

template <class T>
using Answer = std::expected<T, StoreError>;

// One object implements all these stores, so a single call log shows the order of calls across
// them and one switch can fail several at once. The overrides that return a fixed empty value
// neither log nor fail.
class DayHistory : public core::HistoryStore,
                   public ombrelith::testing::EmptyDailyHistory,
                   public core::FocusStore,
                   public core::NoteStore,
                   public core::PowerEventStore,
                   public core::BatteryHistoryStore {
 public:
  // The main protocol: nothing the day readers ask.
  Answer<void> record(const core::Snapshot&) override { return {}; }
  Answer<std::vector<core::SeriesPoint>> series(Metric, const std::optional<std::string>&, core::HistoryRange) override {
    return {};
  }
  Answer<std::vector<core::AppTotal>> topApps(Metric, core::HistoryRange, std::int64_t) override { return {}; }
  Answer<std::vector<core::AppTotal>> topAppsBefore(Metric, core::HistoryRange, std::int64_t) override { return {}; }
  Answer<double> total(Metric, core::HistoryRange) override { return 0.0; }
  Answer<void> flush() override { return {}; }
  std::uint64_t fileSize() override { return 0; }
  Answer<void> eraseAll() override { return {}; }
  void setRetentionDays(std::int64_t) override {}

  // Daily.
  Answer<std::vector<core::DayValue>> dailyValues(Metric metric, int days) override {
    log("daily " + std::string(core::toString(metric)) + " " + std::to_string(days));
    if (fails) return std::unexpected(StoreError{});
    // Indexing the map adds an empty entry for a metric the test never set, so that metric reads
    // as no data, not as an error. The day count is only logged; the list comes back whole.
    return daily[metric];
  }
  Answer<std::vector<core::SeriesPoint>> series(Metric metric, const std::optional<std::string>&, Date from,
                                                Date to) override {
    log("series " + std::string(core::toString(metric)));
    if (fails) return std::unexpected(StoreError{});
    std::vector<core::SeriesPoint> inside;
    // The range is half open: a point exactly at `from` is kept and one exactly at `to` is left
    // out, so adjoining ranges never share a point.
    for (const auto& point : points[metric])
      if (point.at >= from && point.at < to) inside.push_back(point);
    return inside;
  }
  Answer<std::vector<core::AppTotal>> topApps(Metric metric, Date, Date, int limit) override {
    log("top " + std::string(core::toString(metric)) + " " + std::to_string(limit));
    if (fails) return std::unexpected(StoreError{});
    auto list = ranking[metric];
    // The size check matters because resize would otherwise pad a shorter list with blank entries
    // up to the limit. The cut works on a copy, so a later call with a larger limit still sees the
    // full ranking.
    if (list.size() > static_cast<std::size_t>(limit)) list.resize(static_cast<std::size_t>(limit));
    return list;
  }
  Answer<double> total(const std::vector<Metric>& metrics, Date, Date) override {
    std::string name = "total";
    for (auto metric : metrics) name += " " + std::string(core::toString(metric));
    log(name);
    if (fails) return std::unexpected(StoreError{});
    double sum = 0;
    // A metric without a stored total adds 0, and a metric passed twice is added twice.
    for (auto metric : metrics) sum += totals[metric];
    return sum;
  }

  // Time in front.
  Answer<void> saveSpan(const core::AppIdentity&, Date, Date) override { return {}; }
  Answer<std::vector<core::AppTotal>> timeByApp(Date, Date, std::int64_t limit) override {
    log("front " + std::to_string(limit));
    if (fails) return std::unexpected(StoreError{});
    auto list = front;
    if (list.size() > static_cast<std::size_t>(limit)) list.resize(static_cast<std::size_t>(limit));
    return list;
  }
  Answer<double> totalTime(Date, Date) override {
    log("inUse");
    // `failsTotal` breaks this read alone, so a test can have the per-app list succeed while the
    // overall time is missing.
    if (fails || failsTotal) return std::unexpected(StoreError{});
    return inUse;
  }
  Answer<std::optional<Date>> firstStart() override { return std::nullopt; }
  Answer<std::map<std::string, Date>> lastFrontByApp() override { return std::map<std::string, Date>{}; }
  Answer<std::vector<core::FocusStretch>> spans(Date, Date) override { return std::vector<core::FocusStretch>{}; }

  // Notes.
  Answer<void> save(const core::HistoryNote& note) override {
    log("save");
    if (fails || failsNotes) return std::unexpected(StoreError{});
    // Appends without looking at the id, so saving a note under an id already kept leaves both;
    // remove() then erases both. A failed save leaves the list unchanged.
    kept.push_back(note);
    return {};
  }
  Answer<void> remove(const core::UUID& id) override {
    log("remove");
    if (fails || failsNotes) return std::unexpected(StoreError{});
    // An id that matches nothing is still a success.
    std::erase_if(kept, [&](const core::HistoryNote& note) { return note.id == id; });
    return {};
  }
  Answer<std::vector<core::HistoryNote>> notes(Date from, Date to) override {
    // Ignores `failsNotes` and writes no log entry: with that switch on, saving and removing fail
    // while the kept notes can still be read.
    if (fails) return std::unexpected(StoreError{});
    std::vector<core::HistoryNote> inside;
    for (const auto& note : kept)
      if (note.at >= from && note.at < to) inside.push_back(note);
    return inside;
  }

  // Power and battery.
  using core::PowerEventStore::powerEvents;
  Answer<void> savePowerEvent(const core::PowerEvent&) override { return {}; }
  Answer<std::vector<core::PowerEvent>> powerEvents(std::int64_t days) override {
    log("power " + std::to_string(days));
    if (fails) return std::unexpected(StoreError{});
    // The whole list is returned whatever `days` says; the argument can be checked only through
    // the log.
    return power;
  }
  Answer<std::vector<core::BatteryDay>> batteryDays(std::int64_t since) override {
    log("battery " + std::to_string(since));
    if (fails) return std::unexpected(StoreError{});
    return battery;
  }

  void log(std::string call) { calls.push_back(std::move(call)); }

  std::map<Metric, std::vector<core::SeriesPoint>> points;
  std::map<Metric, std::vector<core::DayValue>> daily;
  std::map<Metric, std::vector<core::AppTotal>> ranking;
  std::map<Metric, double> totals;
  std::vector<core::AppTotal> front;
  double inUse = 0;
  std::vector<core::HistoryNote> kept;
  std::vector<core::PowerEvent> power;
  std::vector<core::BatteryDay> battery;
  std::vector<std::string> calls;
  // Fails the reads that log as well as saving, removing and listing notes. The stubs with fixed
  // answers go on succeeding.
  bool fails = false;
  bool failsTotal = false;
  bool failsNotes = false;
};

// Keeps one entry in `asked` for each read, so its size is the number of reads and its entries are
// the start dates asked for.
class CountingCrashes : public core::CrashReportSource {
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

class FixedAlerts : public core::AlertStateStore {
 public:
  Answer<core::AlertState> loadState() override { return core::AlertState{}; }
  Answer<void> saveState(const core::AlertState&) override { return {}; }
  Answer<std::vector<core::Alert>> recentAlerts(std::int64_t limit) override {
    // Holds only the latest limit, set even when the read then fails. The limit is not applied:
    // all stored alerts come back.
    asked = limit;
    if (fails) return std::unexpected(StoreError{});
    return alerts;
  }
  Answer<void> recordAlert(const core::Alert&) override { return {}; }
  std::vector<core::Alert> alerts;
  std::int64_t asked = 0;
  bool fails = false;
};

// Work waits here until the test runs it, in any order.
struct HeldRunner {
  std::deque<std::function<void()>> held;
  std::function<void(std::function<void()>)> runner() {
    // The returned function points back to this object, so the runner must stay alive and in place
    // for as long as anyone may still submit work.
    return [this](std::function<void()> work) { held.push_back(std::move(work)); };
  }
  // The index must be below the size of `held`; it is not checked. Later items move down by one
  // after each run, so running index 1 and then 0 finishes the second item before the first.
  void runAt(std::size_t index) {
    // The work leaves the queue before it runs, so work that submits more work finds a queue that
    // no longer contains itself.
    auto work = std::move(held[index]);
    held.erase(held.begin() + static_cast<std::ptrdiff_t>(index));
    work();
  }
};

}  // namespace ombrelith::ui::your_day_fakes
