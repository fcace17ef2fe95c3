#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "App/AppPipelines.h"
#include "Core/Foundation/Preferences.h"
#include "Recorders/WidgetHookup.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Testing/TestFolder.h"

namespace ombrelith::app {
namespace app_pipelines_tests {

// A desktop whose next poll the test sets.
class ScriptedDesktop final : public recorders::DesktopActivity {
 public:
  bool isAvailable() const override { return true; }
  std::optional<recorders::RunningApp> frontmost() override { return front; }
  std::optional<double> idleSeconds() override { return 0.0; }
  Changes poll() override { return std::exchange(next, Changes{}); }

  std::optional<recorders::RunningApp> front;
  Changes next;
};

// Hands the watcher the paths a test pushes, on the test's thread.
class PushedNetworkPaths final : public sampling::PathMonitor {
 public:
  void start(Handler handler) override { handler_ = std::move(handler); }
  void cancel() override { handler_ = nullptr; }
  void push(bool metered) {
    sampling::NetworkPath path;
    path.isSatisfied = true;
    path.isExpensive = metered;
    path.availableInterfaces = {{"wlan0", sampling::NetworkPath::InterfaceType::wifi}};
    if (handler_) handler_(path);
  }

 private:
  Handler handler_;
};

// Two crashes of the editor and a hang, all in the week the tests look at.
class TwoEditorCrashes final : public core::CrashReportSource {
 public:
  std::vector<core::CrashReport> reports(core::Date since) override {
    std::vector<core::CrashReport> found;
    for (auto kind : {core::CrashReport::Kind::crash, core::CrashReport::Kind::crash, core::CrashReport::Kind::hang}) {
      core::CrashReport report;
      report.at = since + std::chrono::hours(30);
      report.appName = "Editor";
      report.bundleID = "org.example.Editor";
      report.kind = kind;
      found.push_back(report);
    }
    return found;
  }
};

// Counts what the live pipelines' sensor recorders ask; the record reads as
// empty.
class CountedSensors final : public core::SensorActivitySource {
 public:
  std::set<core::PrivacySensor> sensorsInUse() override {
    ++queries;
    return {core::PrivacySensor::microphone};
  }
  std::optional<std::vector<core::SensorChange>> read(core::Date, core::Date) override {
    ++reads;
    return std::vector<core::SensorChange>{};
  }
  std::atomic<int> queries{0};
  std::atomic<int> reads{0};
};

recorders::RunningApp editorApp() {
  recorders::RunningApp app;
  app.pid = 4242;
  app.bundleID = "org.example.Editor";
  app.name = "Editor";
  return app;
}

// Pipelines over a temporary folder: the history file, the group folder, a
// notification service that is not there, a stand-in desktop and system
// checks that never come round, no system bus, a zone file of its own and a
// network path the test pushes. The "live" source is a simulated one the
// test ticks by hand.
struct PipelineBench {
  testing::TestFolder folder;
  core::Preferences defaults{folder / "prefs.json"};
  core::ManualClock clock{core::dateFromReference(800'000'000)};
  std::shared_ptr<simulated::SimulatedSnapshotSource> liveSource =
      std::make_shared<simulated::SimulatedSnapshotSource>();
  ScriptedDesktop* desktop = nullptr;
  PushedNetworkPaths* paths = nullptr;
  std::vector<std::pair<std::string, std::string>> digestsPosted;
  std::vector<bool> hotspotHeard;
  std::atomic<int> hotspotSnapshots{0};
  std::atomic<int> hotspotUsageTaken{0};
  std::atomic<int> activitySnapshots{0};
  std::shared_ptr<CountedSensors> sensors = std::make_shared<CountedSensors>();
  int sensorSources = 0;  // one per live pipeline
  std::mutex notificationsMutex;
  std::vector<std::shared_ptr<core::NotificationHistoryStore>> notificationStores;  // one per snapshot
  std::shared_ptr<core::SnapshotSource> lastSource;                                 // the newest pipeline's
  std::unique_ptr<AppPipelines> pipelines;

  // `checkPasses`: how many system-check passes run, back to back.
  explicit PipelineBench(int checkPasses = 0) {
    AppPipelines::Environment environment;
    auto source = liveSource;
    environment.liveSource = [source](auto) { return source; };
    auto file = folder / "history.sqlite";
    environment.historyFile = [file] { return std::expected<std::filesystem::path, core::StoreError>(file); };
    environment.notifications = alerts::DesktopNotifications::at("unix:path=" + (folder / "no-bus").string());
    auto scripted = std::make_unique<ScriptedDesktop>();
    desktop = scripted.get();
    environment.desktop = std::move(scripted);
    const auto data = (folder / "data").string();
    environment.widgetFeed = [data] {
      return recorders::openWidgetFeed([data](std::string_view key) -> std::optional<std::string> {
        if (key == "XDG_DATA_HOME") return data;
        return std::nullopt;
      });
    };
    auto passesLeft = std::make_shared<std::atomic<int>>(checkPasses);
    environment.checkTiming = {[this] { return clock.now(); },
                               [passesLeft](core::Duration, std::stop_token) { return passesLeft->fetch_sub(1) > 0; }};
    environment.observeHotspot = [this](const core::Snapshot&) { ++hotspotSnapshots; };
    environment.recordActivity = [this](const core::Snapshot&) { ++activitySnapshots; };
    environment.hotspotUsage = [this] {
      ++hotspotUsageTaken;
      return std::vector<core::HotspotSession::Usage>{};
    };
    environment.sensorActivity = [this] {
      ++sensorSources;
      return sensors;
    };
    environment.observeNotifications = [this](core::Date, std::shared_ptr<core::NotificationHistoryStore> store) {
      std::lock_guard lock(notificationsMutex);
      notificationStores.push_back(std::move(store));
    };
    environment.clock = &clock;
    environment.crashReports = std::make_shared<TwoEditorCrashes>();
    environment.postDigest = [this](const std::string& title, const std::string& body) {
      digestsPosted.emplace_back(title, body);
      return std::expected<void, core::DeliveryError>();
    };
    auto& watching = environment.watching;
    watching.sleep.openBus = [] {
      return std::expected<platform::Bus, platform::BusError>(
          std::unexpected(platform::BusError{platform::BusError::Kind::absent, {}, {}}));
    };
    std::ofstream(folder / "localtime") << "UTC";
    watching.calendar.zoneFile = folder / "localtime";
    watching.calendar.resetsProcessZone = false;
    watching.hotspot = [this](bool metered, bool, core::Date) { hotspotHeard.push_back(metered); };
    watching.pathWatcher = [this] {
      auto monitor = std::make_unique<PushedNetworkPaths>();
      paths = monitor.get();
      return std::make_unique<sampling::ExpensiveNetworkWatcher>(std::move(monitor));
    };
    pipelines = std::make_unique<AppPipelines>(
        defaults, std::move(environment), [this](SamplingPipeline& pipeline, bool) { lastSource = pipeline.source(); });
  }

  // Ticks until the running pipeline's history holds a recorded minute.
  bool recordsSnapshots(RunningPipeline& running, const std::shared_ptr<history::SQLiteHistoryStore>& store,
                        bool tickByHand) {
    for (int i = 0; i < 500; ++i) {
      if (tickByHand) liveSource->tick();
      running.flushStore();
      auto first = store->firstRecorded();
      if (first && first->has_value()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
};

TEST(AppPipelines, LivePipelineRecordsIntoTheFileAndServesTheQuitSteps) {
  PipelineBench bench;
  auto running = bench.pipelines->make(false);
  ASSERT_NE(running, nullptr);
  auto store = bench.pipelines->liveHistory();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->fileURL(), bench.folder / "history.sqlite");
  EXPECT_EQ(bench.pipelines->currentHistory(), store);
  EXPECT_TRUE(bench.recordsSnapshots(*running, store, true));
  EXPECT_GT(bench.hotspotSnapshots.load(), 0);   // each snapshot reaches the metered session
  EXPECT_GT(bench.activitySnapshots.load(), 0);  // and the activity recording
  // The sensor recorder and the notification catch-ups follow the live
  // snapshots, over the live history.
  // (They come after recording in each snapshot, so they may lag a little.)
  EXPECT_EQ(bench.sensorSources, 1);
  auto notified = [&bench] {
    std::lock_guard lock(bench.notificationsMutex);
    return !bench.notificationStores.empty();
  };
  for (int i = 0; i < 250 && (bench.sensors->queries == 0 || !notified()); ++i) {
    bench.liveSource->tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_GE(bench.sensors->queries.load(), 1);
  {
    std::lock_guard lock(bench.notificationsMutex);
    ASSERT_FALSE(bench.notificationStores.empty());
    for (const auto& seen : bench.notificationStores) EXPECT_EQ(seen.get(), store.get());
  }

  // The controls file is written with a token the links can carry.
  ASSERT_TRUE(bench.pipelines->publishStayAwake(false));
  auto token = bench.pipelines->controlToken();
  ASSERT_TRUE(token.has_value());
  EXPECT_FALSE(token->empty());

  // Quit: the network is recorded asleep once in the live history.
  const auto quitAt = bench.clock.now();
  bench.pipelines->flushBuilds();
  bench.pipelines->recordNetworkAsleep(quitAt);
  bench.pipelines->recordNetworkAsleep(quitAt + std::chrono::seconds(1));
  auto changes = store->networkChanges(quitAt - std::chrono::hours(1), quitAt + std::chrono::hours(1));
  ASSERT_TRUE(changes.has_value());
  ASSERT_EQ(changes->size(), 1u);
  EXPECT_EQ(changes->front().kind, core::NetworkKind::asleep);

  // Once the pipeline is gone nothing reaches its store any more.
  running.reset();
  EXPECT_EQ(bench.pipelines->liveHistory(), nullptr);
  EXPECT_EQ(bench.pipelines->currentHistory(), nullptr);
}

TEST(AppPipelines, DemonstrationPipelineKeepsSimulatedSnapshotsInMemoryAndLeavesTheFileAlone) {
  PipelineBench bench;
  auto running = bench.pipelines->make(true);
  ASSERT_NE(running, nullptr);
  EXPECT_EQ(bench.pipelines->liveHistory(), nullptr);
  auto store = bench.pipelines->currentHistory();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->fileURL(), std::nullopt);
  // Dated on the simulated timeline, months away from the wall clock: a
  // store on the wall clock would drop them as stale at its first flush.
  ASSERT_TRUE(bench.recordsSnapshots(*running, store, false));
  auto first = store->firstRecorded();
  ASSERT_TRUE(first.has_value() && first->has_value());
  // (The first minute starts at or before the timeline.)
  EXPECT_GE(core::ReferenceClock::toUnixSeconds(**first),
            simulated::SimulatedSnapshotSource::timelineStartUnixSeconds - 60);
  EXPECT_FALSE(std::filesystem::exists(bench.folder / "history.sqlite"));
  // Simulated snapshots can be recorded as activity too.
  for (int i = 0; i < 250 && bench.activitySnapshots == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GT(bench.activitySnapshots.load(), 0);
  // Neither sensor use nor notifications are read from simulated snapshots.
  EXPECT_EQ(bench.sensorSources, 0);
  EXPECT_EQ(bench.sensors->queries.load(), 0);
  std::lock_guard lock(bench.notificationsMutex);
  EXPECT_TRUE(bench.notificationStores.empty());
}

TEST(AppPipelines, TheDemonstrationPretendsADesktopOnlyWhenAsked) {
  PipelineBench bench;
  auto hasBattery = [&bench] {
    auto source = std::dynamic_pointer_cast<simulated::SimulatedSnapshotSource>(bench.lastSource);
    return source && source->tick().system.battery.has_value();
  };
  auto running = bench.pipelines->make(true);
  EXPECT_TRUE(hasBattery());
  bench.defaults.setText("SimulateDesktopMac", "YES");  // as "-SimulateDesktopMac YES" gives it
  running = bench.pipelines->make(true);
  EXPECT_FALSE(hasBattery());
  // The live pipeline reads the machine, whatever the key says.
  running = bench.pipelines->make(false);
  EXPECT_EQ(bench.lastSource, bench.liveSource);
}

TEST(AppPipelines, EachSystemCheckPassTakesTheMeteredSessionsUsage) {
  PipelineBench bench(2);
  auto running = bench.pipelines->make(true);
  ASSERT_NE(running, nullptr);
  for (int i = 0; i < 250 && bench.hotspotUsageTaken < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(bench.hotspotUsageTaken.load(), 2);
}

TEST(AppPipelines, TimeInFrontAndLaunchesGoToTheLiveHistoryOnly) {
  PipelineBench bench;
  const auto editor = editorApp();
  auto saved = [&](const std::shared_ptr<history::SQLiteHistoryStore>& store) {
    auto spans = store->spans(bench.clock.now() - std::chrono::hours(1), bench.clock.now() + std::chrono::hours(1));
    return spans ? spans->size() : 99u;
  };
  auto bringEditorForward = [&] {
    bench.desktop->front = editor;
    bench.desktop->next.activated = true;
    bench.desktop->next.frontmost = editor;
    bench.pipelines->pollDesktop();
    bench.clock.advance(std::chrono::seconds(30));
    bench.pipelines->flushTimeInFront();
  };

  // Demonstration first: the span has nowhere to go.
  auto demo = bench.pipelines->make(true);
  bench.pipelines->startTimeInFront();
  bringEditorForward();
  demo.reset();

  auto live = bench.pipelines->make(false);
  auto store = bench.pipelines->liveHistory();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(saved(store), 0u);
  bringEditorForward();
  EXPECT_EQ(saved(store), 1u);

  // The preference turned off stops the writing at once.
  bench.defaults.setBool(AppModel::recordsTimeInFrontKey, false);
  bringEditorForward();
  EXPECT_EQ(saved(store), 1u);
}

}  // namespace app_pipelines_tests
}  // namespace ombrelith::app

namespace ombrelith::app {
namespace app_pipelines_tests {

TEST(AppPipelines, WatchersFollowThePathIntoTheLiveHistoryOnceAndStopAtQuit) {
  PipelineBench bench;
  auto running = bench.pipelines->make(false);
  auto store = bench.pipelines->liveHistory();
  ASSERT_NE(store, nullptr);
  bench.pipelines->startObservers();
  bench.pipelines->watchNetworkPath();
  bench.pipelines->watchNetworkPath();  // a second call adds no second set of handlers
  // No system bus: no sleeps followed; the calendar is.
  EXPECT_FALSE(bench.pipelines->watchers().followsSleep());
  EXPECT_TRUE(bench.pipelines->watchers().followsCalendar());
  ASSERT_NE(bench.paths, nullptr);

  bench.paths->push(true);
  EXPECT_EQ(bench.hotspotHeard, (std::vector<bool>{false, true}));  // the present path, then the change
  const auto now = bench.clock.now();
  auto changes = store->networkChanges(now - std::chrono::hours(1), now + std::chrono::hours(1));
  ASSERT_TRUE(changes.has_value());
  ASSERT_EQ(changes->size(), 1u);
  EXPECT_EQ(changes->front().kind, core::NetworkKind::hotspot);

  bench.pipelines->stopObservers();
  EXPECT_FALSE(bench.pipelines->watchers().followsCalendar());
}

}  // namespace app_pipelines_tests
}  // namespace ombrelith::app

namespace ombrelith::app {
namespace app_pipelines_tests {

TEST(AppPipelines, TheWeeklySummaryIsBuiltFromTheLiveHistoryAndSentOnce) {
  PipelineBench bench;
  auto running = bench.pipelines->make(false);
  auto store = bench.pipelines->liveHistory();
  ASSERT_NE(store, nullptr);
  // The week from Monday 2 March 2026 (UTC, as the tests run): the editor
  // two hours a day from the first morning on, the terminal one hour on
  // Wednesday; and a span the week after, which must not count.
  const core::LocalCalendar utc("UTC");
  auto at = [&](int day, int hour) { return utc.date(2026, 3, day, hour, 0); };
  core::AppIdentity editor, terminal;
  editor.id = "org.example.Editor";
  editor.name = "Editor";
  terminal.id = "org.example.Terminal";
  terminal.name = "Terminal";
  for (int day = 2; day <= 8; ++day) ASSERT_TRUE(store->saveSpan(editor, at(day, 0), at(day, 2)).has_value());
  ASSERT_TRUE(store->saveSpan(terminal, at(4, 10), at(4, 11)).has_value());
  ASSERT_TRUE(store->saveSpan(terminal, at(9, 1), at(9, 6)).has_value());

  // Monday 9 March, half past nine: the weekly slot has come.
  bench.clock.set(at(9, 9) + std::chrono::minutes(30));
  bench.pipelines->checkDigests();
  bench.pipelines->checkDigests();
  ASSERT_EQ(bench.digestsPosted.size(), 1u);
  const auto& [title, body] = bench.digestsPosted.front();
  EXPECT_EQ(title, "Your computer last week");
  EXPECT_NE(body.find("15h"), std::string::npos) << body;  // 7 x 2 h + 1 h
  EXPECT_NE(body.find("most of it in Editor"), std::string::npos) << body;
  EXPECT_NE(body.find("Crashes: 2."), std::string::npos) << body;
}

}  // namespace app_pipelines_tests
}  // namespace ombrelith::app

namespace ombrelith::app {
namespace app_pipelines_tests {

TEST(AppPipelines, TheMonitorJudgesByTheStoredRulesFromTheStart) {
  PipelineBench bench;
  core::AlertSettings settings;
  settings.rules[core::AlertRule::connectionLost] = {true, 60, {}};
  ASSERT_TRUE(core::storeAlertSettings(bench.defaults, settings));
  auto running = bench.pipelines->make(false);
  auto store = bench.pipelines->liveHistory();
  ASSERT_NE(store, nullptr);

  alerts::SystemAlertInputs offline;
  offline.offlineFor = 60;
  running->evaluateSystemRules(offline, bench.clock.now());
  auto recent = store->recentAlerts(10);
  ASSERT_TRUE(recent.has_value());
  ASSERT_EQ(recent->size(), 1u);
  EXPECT_EQ(recent->front().rule, core::AlertRule::connectionLost);
}

}  // namespace app_pipelines_tests
}  // namespace ombrelith::app
