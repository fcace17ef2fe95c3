#pragma once

// A hub for the Checkup and Alerts pages' tests: live metrics the test feeds
// by hand (simulated or live), a history store with the facets a test
// switches on, and blocking work run at once on the calling thread.

#include <QCoreApplication>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Devices/PowerEventStore.h"
#include "Core/Devices/TimeInFront.h"
#include "Core/Foundation/LatestValue.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Records/BatteryHistory.h"
#include "Core/Records/SnapshotSource.h"
#include "Core/Records/Stores.h"
#include "Core/Rules/AlertState.h"
#include "Testing/EmptyDailyHistory.h"
#include "Testing/TestFolder.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Startup/StartupModel.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui::checkup_fakes {

using core::Date;
using core::Metric;

inline Date at(double seconds) { return core::dateFromReference(seconds); }
inline core::ReferenceClock::duration secs(double s) { return core::ReferenceClock::duration(s); }

// Sends nothing by itself: subscribers are registered and then wait until a test publishes through
// the public broadcaster. Hub::feed does not go this way, as it hands snapshots straight to
// LiveMetrics.
class SilentSnapshots final : public core::SnapshotSource {
 public:
  core::LatestValueBroadcaster<core::SharedSnapshot> broadcaster;
  core::LatestValueStream<core::SharedSnapshot> snapshots(core::LatestValueCallback onArrival) override {
    return broadcaster.subscribe(std::move(onArrival));
  }
  void setCadence(core::SamplingCadence) override {}
};

// Remembers alerts but not state: saveState reports success and drops its argument, so loadState
// gives a fresh AlertState each time. recentAlerts ignores its limit and returns the whole list.
class ListLog final : public core::AlertStateStore {
 public:
  std::vector<core::Alert> alerts;
  std::expected<core::AlertState, core::StoreError> loadState() override { return core::AlertState{}; }
  std::expected<void, core::StoreError> saveState(const core::AlertState&) override { return {}; }
  std::expected<std::vector<core::Alert>, core::StoreError> recentAlerts(std::int64_t) override { return alerts; }
  std::expected<void, core::StoreError> recordAlert(const core::Alert& a) override {
    // Inserting at the front keeps the newest alert first, whatever time the alert itself carries.
    alerts.insert(alerts.begin(), a);
    return {};
  }
};

// The main protocol answering nothing.
class PlainHistory : public core::HistoryStore {
 public:
  // The answers here are successes with empty or zero values, not errors, so callers take their
  // "no data" path and not their failure path.
  std::expected<void, core::StoreError> record(const core::Snapshot&) override { return {}; }
  std::expected<std::vector<core::SeriesPoint>, core::StoreError> series(Metric metric,
                                                                         const std::optional<std::string>&,
                                                                         core::HistoryRange) override {
    ++seriesReads;
    // The range and the app are ignored; the metric alone picks the answer. Indexing the map adds
    // an empty series for a metric the test did not script, so such a read succeeds with no
    // points.
    return series24[metric];
  }
  std::expected<std::vector<core::AppTotal>, core::StoreError> topApps(Metric, core::HistoryRange,
                                                                       std::int64_t) override {
    return {};
  }
  std::expected<std::vector<core::AppTotal>, core::StoreError> topAppsBefore(Metric, core::HistoryRange,
                                                                             std::int64_t) override {
    return {};
  }
  std::expected<double, core::StoreError> total(Metric, core::HistoryRange) override { return 0.0; }
  std::expected<void, core::StoreError> flush() override { return {}; }
  std::uint64_t fileSize() override { return 0; }
  std::expected<void, core::StoreError> eraseAll() override { return {}; }
  void setRetentionDays(std::int64_t) override {}

  std::map<Metric, std::vector<core::SeriesPoint>> series24;
  // Counts calls of the HistoryRange form of series; the from/to form in FullHistory leaves it
  // alone.
  int seriesReads = 0;
};

// Every facet the checkup reads, answering what the test scripts.
class FullHistory final : public PlainHistory,
                          public testing::EmptyDailyHistory,
                          public core::FocusStore,
                          public core::PowerEventStore,
                          public core::BatteryUseStore {
 public:
  using PlainHistory::series;
  using PlainHistory::topApps;
  using PlainHistory::total;
  // Daily facet.
  std::expected<std::vector<core::SeriesPoint>, core::StoreError> series(Metric metric,
                                                                         const std::optional<std::string>&, Date from,
                                                                         Date to) override {
    // Both ends of the window are inclusive, and points keep the order in which the test scripted
    // them; nothing is sorted here.
    std::vector<core::SeriesPoint> out;
    for (const auto& point : daily[metric])
      if (point.at >= from && point.at <= to) out.push_back(point);
    return out;
  }
  std::expected<std::vector<core::AppTotal>, core::StoreError> topApps(Metric metric, Date from, Date, int) override {
    ++topAppsReads;
    // The key holds the exact start of the window in seconds, so a scripted entry is found just
    // when the caller computes the very same start. Any other start falls back to todayTotals, and
    // to an empty list if that has nothing for the metric. The end and the limit play no part.
    const auto found = totals.find({metric, core::referenceSeconds(from)});
    if (found != totals.end()) return found->second;
    return todayTotals[metric];
  }
  // Focus facet.
  std::expected<void, core::StoreError> saveSpan(const core::AppIdentity&, Date, Date) override { return {}; }
  std::expected<std::vector<core::AppTotal>, core::StoreError> timeByApp(Date, Date, std::int64_t) override {
    return {};
  }
  std::expected<double, core::StoreError> totalTime(Date, Date) override { return 0.0; }
  std::expected<std::optional<Date>, core::StoreError> firstStart() override { return firstSpan; }
  std::expected<std::map<std::string, Date>, core::StoreError> lastFrontByApp() override { return lastFront; }
  std::expected<std::vector<core::FocusStretch>, core::StoreError> spans(Date, Date) override { return {}; }
  // Power facet.
  std::expected<void, core::StoreError> savePowerEvent(const core::PowerEvent&) override { return {}; }
  // The limit is ignored and the events come back in the order the test stored them, so a test
  // must script them in the order its reader expects.
  std::expected<std::vector<core::PowerEvent>, core::StoreError> powerEvents(std::int64_t) override { return events; }
  using core::PowerEventStore::powerEvents;
  // Battery-use facet: the recent window first, then the earlier one.
  std::expected<core::BatteryUse, core::StoreError> batteryUse(Date from, Date to, std::int64_t) override {
    (void)to;
    // The start of the window alone decides. With recentFrom at 1000, a window starting at 1000 or
    // later gets recentUse and one starting at 999 gets earlierUse. If recentFrom is left at 0,
    // windows starting at or after the reference date get recentUse.
    return core::referenceSeconds(from) >= recentFrom ? recentUse : earlierUse;
  }
  std::expected<std::optional<Date>, core::StoreError> onBatterySince(Date) override { return std::nullopt; }

  std::map<Metric, std::vector<core::SeriesPoint>> daily;
  std::map<std::pair<Metric, double>, std::vector<core::AppTotal>> totals;  // by window start
  std::map<Metric, std::vector<core::AppTotal>> todayTotals;
  int topAppsReads = 0;
  std::optional<Date> firstSpan;
  std::map<std::string, Date> lastFront;
  std::vector<core::PowerEvent> events;
  double recentFrom = 0;
  core::BatteryUse recentUse, earlierUse;
};

// Ends what it is asked to, except the pids it is told survive.
class ScriptedTerminator final : public core::ProcessTerminator {
 public:
  // Holds the requests from both entry points, because terminateListed passes its request on to
  // terminate. listedAsked grows just for the former, so the two lists match index for index only
  // while no test calls terminate directly.
  std::vector<core::ConfirmedTermination> asked;
  std::vector<core::ListedStarts> listedAsked;  // the starts handed with each request
  std::vector<std::int32_t> survivors;
  std::expected<core::TerminationResult, core::TerminationError> terminateListed(
      const core::ConfirmedTermination& request, const core::ListedStarts& listed) override {
    listedAsked.push_back(listed);
    return terminate(request);
  }
  std::expected<core::TerminationResult, core::TerminationError> terminate(
      const core::ConfirmedTermination& request) override {
    asked.push_back(request);
    std::vector<std::int32_t> pids;
    // An app target brings all its pids and a process target brings one. A target that is neither
    // leaves the list empty, and the result then names no pid at all.
    if (const auto* app = std::get_if<core::TerminationTarget::App>(&request.target.value)) pids = app->pids;
    if (const auto* one = std::get_if<core::TerminationTarget::Process>(&request.target.value)) pids = {one->pid};
    core::TerminationResult result;
    // Picks the list to append to for each pid, keeping the order of the request. With survivors
    // {7} and an app of pids {5, 7, 9}, terminated becomes {5, 9} and survivors {7}. No real
    // process is touched.
    for (auto pid : pids)
      (std::find(survivors.begin(), survivors.end(), pid) != survivors.end() ? result.survivors : result.terminated)
          .push_back(pid);
    return result;
  }
};

// The order of the members matters: folder must exist before prefs takes a path inside it, and
// services, declared last, is destroyed first, while the objects it was built from are still
// there.
struct Hub {
  testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  std::shared_ptr<SilentSnapshots> source = std::make_shared<SilentSnapshots>();
  std::shared_ptr<LiveMetrics> metrics;
  std::shared_ptr<ListLog> log = std::make_shared<ListLog>();
  std::shared_ptr<ScriptedTerminator> terminator = std::make_shared<ScriptedTerminator>();
  std::unique_ptr<AppServices> services;

  // Without a history argument the services are built with a null store. The simulated flag goes
  // to LiveMetrics, so pass false to test behaviour meant for live data.
  explicit Hub(bool simulated = true, std::shared_ptr<core::HistoryStore> history = nullptr) {
    metrics = std::make_shared<LiveMetrics>(source, simulated);
    services = std::make_unique<AppServices>(
        metrics, std::move(history), log, core::AlertSettings::defaults(), nullptr, terminator,
        [](const core::AlertSettings&) {}, prefs);
    services->setRunner([](std::function<void()> work) { work(); });
    services->setControls(previewControls());
  }
  AppServices& operator*() { return *services; }
  AppServices* operator->() { return services.get(); }

  // Takes the snapshot by value and freezes it in a shared const copy, so a test can go on
  // changing its own snapshot and feed it again.
  void feed(core::Snapshot snapshot) {
    metrics->apply(std::make_shared<const core::Snapshot>(std::move(snapshot)));
    settle();
  }
  static void settle() {
    // Several passes are made because an event handled in one pass can post another. The fixed
    // count means this returns even if handlers keep posting.
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }
};

// A hub whose every source the checkup reads answers nothing, so the
// checkup over it finds nothing until a test feeds it something.
struct EmptyHub : Hub {
  EmptyHub() : Hub(true, std::make_shared<PlainHistory>()) {
    // Must be a reference: the null assignments below have to reach the sources held by the
    // services, not a local copy. They run after the Hub constructor, so they replace whatever it
    // left in place.
    auto& sources = services->sources();
    sources.sleepBlockers = nullptr;
    sources.crashReports = nullptr;
    sources.softwareUpdates = nullptr;
    sources.driveHealth = nullptr;
    services->setMacReportSource(nullptr);
    services->setSoftwareSource(nullptr);
    services->models().startup().use(nullptr, nullptr);
  }
};

// The defaults describe an ordinary app with one process and little load, so a test names just the
// values it is about. Pass Kind::system for the aggregate of the system itself.
inline core::AppAggregate aggregate(std::string id, std::string name, std::uint64_t memory, double cpu = 0.2,
                                    core::AppIdentity::Kind kind = core::AppIdentity::Kind::app,
                                    std::int64_t processes = 1) {
  core::AppAggregate a;
  a.app.id = std::move(id);
  a.app.name = std::move(name);
  a.app.kind = kind;
  a.memoryBytes = memory;
  a.cpuPercent = cpu;
  a.processCount = processes;
  return a;
}

inline core::ProcessSample process(std::int32_t pid, std::string app, std::string name) {
  core::ProcessSample p;
  p.pid = pid;
  p.app = std::move(app);
  p.name = std::move(name);
  return p;
}

}  // namespace ombrelith::ui::checkup_fakes
