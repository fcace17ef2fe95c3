/*
 * Checks how a hub of services is filled with sources and fed from other threads. A table of slots
 * compares each source with the kind expected after HubSources::install, live or demonstration.
 * The feed tests mostly call a feed on a worker thread and then run Qt's events on the test's own
 * thread, which stands in for the hub's thread; a posted change shows only after that. Where the
 * work may take longer, a loop runs events for up to five seconds. Several tests also destroy the
 * hub and then call the feed, which must reach nothing.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "App/Pipeline.h"
#include "App/SamplingPipeline.h"
#include "Docker/ContainerSource.h"
#include "Grouping/LiveSleepBlockers.h"
#include "Ombrelith/HubSources.h"
#include "Projects/CodeSignatures.h"
#include "Projects/DevDevices.h"
#include "Projects/DevTools.h"
#include "Projects/HomebrewServices.h"
#include "Projects/LiveAgentSource.h"
#include "Projects/LiveInstalledSoftware.h"
#include "Projects/LiveLocalDatabases.h"
#include "Projects/LiveRemoteSessions.h"
#include "Projects/OpenPorts.h"
#include "Projects/ProcessDetailsSource.h"
#include "Projects/ProjectMonitor.h"
#include "Protections/LiveSecurity.h"
#include "Protections/LiveUnlocks.h"
#include "Sampling/LiveCrashReports.h"
#include "Sampling/LiveDesk.h"
#include "Sampling/LiveNetworkDetails.h"
#include "Sampling/LiveNetworkInterfaces.h"
#include "Sampling/LivePresenting.h"
#include "Sampling/LiveSoftwareUpdates.h"
#include "Sampling/LiveWiFiScan.h"
#include "Sensors/LiveDriveHealth.h"
#include "Sensors/LiveMountedDrives.h"
#include "Simulated/SimulatedServices.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Simulated/SimulatedThirtyDayHistory.h"
#include "Startup/LinuxStartupSource.h"
#include "Storage/LiveProjectGlance.h"
#include "Storage/LiveStorageScanner.h"
#include "Storage/PhotosLibraryFinder.h"
#include "Storage/ProjectSpace.h"
#include "Testing/TestFolder.h"
#include "UI/Pages/Agents/AgentsModel.h"
#include "UI/Pages/Projects/ContainersModel.h"
#include "UI/Pages/Security/ProfilesModel.h"
#include "UI/Pages/Storage/PhotosLibraryModel.h"
#include "UI/Shared/History/HistoryHealthModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Metrics/HotspotModel.h"
#include "UI/Shared/Network/NetworkDetailsModel.h"
#include "UI/Shared/Network/NetworkInterfacesModel.h"
#include "UI/Shared/Network/WiFiChannelsModel.h"
#include "UI/Shared/Projects/ProjectsModel.h"
#include "UI/Shared/Security/NotificationsModel.h"
#include "UI/Shared/Security/UnlocksModel.h"
#include "UI/Shared/Startup/StartupModel.h"
#include "UI/Shared/Storage/MountedDrivesModel.h"
#include "UI/Shell/PageModels.h"
#include "UI/Shell/RecordingModel.h"

namespace ombrelith::app {
namespace hub_sources_tests {

// False for an empty pointer as well as for another type, so a slot that holds nothing never
// counts as live.
template <class Live, class Held>
bool holds(const std::shared_ptr<Held>& held) {
  return std::dynamic_pointer_cast<Live>(held) != nullptr;
}

// One slot of the hub: whether it is there at all, and whether it holds the
// machine's own reader. A slot without a reader on this system (`live` empty)
// is empty when live; one without a stand-in is empty in the demonstration.
struct HubSlot {
  std::string name;
  std::function<bool(ui::AppServices&)> filled;
  std::function<bool(ui::AppServices&)> live;
  bool hasStandIn = true;
};

// The expression is placed inside lambdas whose parameter is named hub, so it must use that name.
// It is evaluated on each call, so one table row gives the current answer after every install.
#define HUB_SLOT(name, expression, Live)                                \
  HubSlot {                                                             \
    name, [](ui::AppServices& hub) { return (expression) != nullptr; }, \
        [](ui::AppServices& hub) { return holds<Live>(expression); }    \
  }
#define HUB_SLOT_WITHOUT_READER(name, expression)                          \
  HubSlot {                                                                \
    name, [](ui::AppServices& hub) { return (expression) != nullptr; }, {} \
  }

// Lists the slots the mode test walks through, read from the hub's sources, its own accessors and
// its page models. A slot without a row here is not checked by that test, so a new source needs
// its row. The type named last is the class expected when live; a row without one expects an empty
// slot then.
std::vector<HubSlot> hubSlots() {
  return {
      HUB_SLOT("process details", hub.sources().processDetails, projects::LiveProcessDetailsSource),
      HUB_SLOT("process arguments", hub.sources().processArguments, projects::LiveProcessArguments),
      HUB_SLOT("drive health", hub.sources().driveHealth, sensors::LiveDriveHealth),
      HUB_SLOT("sleep blockers", hub.sources().sleepBlockers, grouping::LiveSleepBlockers),
      HUB_SLOT("crash reports", hub.sources().crashReports, sampling::LiveCrashReports),
      HUB_SLOT("software updates", hub.sources().softwareUpdates, sampling::LiveSoftwareUpdates),
      HUB_SLOT_WITHOUT_READER("per-app audio", hub.sources().audio),
      HUB_SLOT("storage scanner", hub.storageScanner(), storage::LiveStorageScanner),
      HUB_SLOT("project space", hub.projectSpaceScanner(), storage::LiveProjectSpaceScanner),
      HUB_SLOT("homebrew", hub.homebrewSource(), projects::LiveHomebrewServices),
      HUB_SLOT("installed software", hub.softwareSource(), projects::LiveInstalledSoftware),
      HUB_SLOT("developer devices", hub.devDeviceSource(), projects::LiveDevDevices),
      HUB_SLOT("developer tools", hub.devToolSource(), projects::LiveDevTools),
      HUB_SLOT("open ports", hub.openPortSource(), projects::LiveOpenPorts),
      HUB_SLOT("local databases", hub.localDatabaseSource(), projects::LiveLocalDatabases),
      HUB_SLOT("project glance", hub.projectGlanceSource(), storage::LiveProjectGlance),
      HUB_SLOT("remote sessions", hub.remoteSessionSource(), projects::LiveRemoteSessions),
      HUB_SLOT("code signatures", hub.signatureSource(), projects::LiveCodeSignatures),
      HUB_SLOT("security", hub.securitySource(), protections::LiveSecurity),
      HUB_SLOT("desk", hub.deskSource(), sampling::LiveDesk),
      HUB_SLOT("network details", hub.models().networkDetails().source(), sampling::LiveNetworkDetails),
      HUB_SLOT("network interfaces", hub.models().networkInterfaces().source(), sampling::LiveNetworkInterfaces),
      HUB_SLOT("Wi-Fi channels", hub.models().wifiChannels().source(), sampling::LiveWiFiScan),
      HUB_SLOT_WITHOUT_READER("profiles", hub.models().profiles().source()),
      HUB_SLOT("unlocks", hub.models().unlocks().source(), protections::LiveUnlocks),
      HUB_SLOT("notifications", hub.models().notifications().source(), sampling::LiveNotificationLog),
      HUB_SLOT("photos library", hub.models().photosLibrary().source(), storage::LivePhotosLibrary),
      HUB_SLOT("mounted drives", hub.models().mountedDrives().source(), sensors::LiveMountedDrives),
      HUB_SLOT("projects", hub.models().projects().source(), projects::ProjectMonitor),
      HUB_SLOT("containers", hub.models().containers().source(), docker::DockerContainerSource),
      HUB_SLOT("startup items", hub.models().startup().source(), startup::LinuxStartupSource),
      HUB_SLOT("coding agents", hub.models().agents().source(), projects::LiveAgentSource),
  };
}

#undef HUB_SLOT
#undef HUB_SLOT_WITHOUT_READER

struct HubBench {
  testing::TestFolder folder;
  // The preferences are declared before the hub so that they are there when it is built from them
  // and are destroyed after it.
  core::Preferences defaults{folder / "prefs.json"};
  std::unique_ptr<ui::AppServices> hub = HubSources::makeHub(defaults, [](const core::AlertSettings&) {});
};

TEST(HubSources, EachModeFillsEverySlotWithItsOwnKindOfSource) {
  HubBench bench;
  auto& hub = *bench.hub;
  auto expectMode = [&](bool simulated) {
    for (const auto& slot : hubSlots()) {
      SCOPED_TRACE(slot.name + (simulated ? " (demonstration)" : " (live)"));
      if (simulated) {
        EXPECT_EQ(slot.filled(hub), slot.hasStandIn);
        if (slot.live) {
          EXPECT_FALSE(slot.live(hub));
        }
      } else if (slot.live) {
        EXPECT_TRUE(slot.live(hub));
      } else {
        // No reader here: empty, never the demonstration's figures.
        EXPECT_FALSE(slot.filled(hub));
      }
    }
  };
  // Live, demonstration, live again: the round trip shows that each install replaces what the one
  // before it left, in both directions.
  HubSources::install(hub, false);
  expectMode(false);
  // Holding this pointer keeps the object alive, so the comparison at the end can't be fooled by a
  // new reader at the same address.
  const auto sharedDetails = hub.sources().processDetails;
  HubSources::install(hub, true);
  expectMode(true);
  HubSources::install(hub, false);
  expectMode(false);
  // The process-wide reader comes back; the others are new.
  EXPECT_EQ(hub.sources().processDetails, sharedDetails);
}

TEST(HubSources, APipelinesAlertsReachTheHubNewestFirst) {
  HubBench bench;
  auto& hub = *bench.hub;
  auto source = std::make_shared<simulated::SimulatedSnapshotSource>();
  auto store = PipelineParts::openHistory(true, 365, source->timelineClock());
  ASSERT_NE(store, nullptr);
  SamplingPipeline::Extensions extensions;
  extensions.forward = HubSources::alertForwarder(hub);
  // The pipeline gets a clock that stands still and a wait that returns false at once, so no time
  // is spent waiting.
  extensions.timing = {[] { return core::Date{}; }, [](core::Duration, std::stop_token) { return false; }};
  SamplingPipeline pipeline(
      {source, store, std::make_shared<simulated::SimulatedAlertDeliverer>(), core::AlertSettings::defaults(), true},
      std::move(extensions));
  HubSources::attach(hub, pipeline, true, nullptr);
  EXPECT_EQ(hub.history(), store);
  EXPECT_EQ(hub.metrics().source(), source);

  // The rule is evaluated directly on the monitor: 1,000 free bytes are few enough to raise the
  // low-disk alert.
  alerts::SystemAlertInputs nearlyFull;
  nearlyFull.diskFreeBytes = 1'000;
  pipeline.monitor().evaluateSystemRules(nearlyFull, core::ReferenceClock::now());
  // The alert reaches the hub through the event loop, so events run until it arrives or five
  // seconds pass. After a timeout the size check stops the test before front() would read an empty
  // list.
  QElapsedTimer waited;
  waited.start();
  while (hub.recentAlerts().empty() && waited.elapsed() < 5'000) QCoreApplication::processEvents();
  ASSERT_EQ(hub.recentAlerts().size(), 1u);
  EXPECT_EQ(hub.recentAlerts().front().rule, core::AlertRule::diskLow);
}

TEST(HubSources, ScreenshotRunsStartWithThirtyDaysAFullLiveModelAndTheSampleAlerts) {
  HubBench bench;
  auto& hub = *bench.hub;
  auto store = PipelineParts::openHistory(true, 365, {});
  ASSERT_NE(store, nullptr);
  // Without a third argument the call also fills the live model: a snapshot and 120 points of CPU
  // history are there at once.
  HubSources::fillDemonstrationHistory(hub, store);
  EXPECT_TRUE(holds<simulated::SimulatedThirtyDayHistory>(hub.history()));
  EXPECT_EQ(hub.alertLog(), store);
  ASSERT_TRUE(hub.metrics().hasSnapshot());
  EXPECT_TRUE(hub.metrics().snapshot()->system.battery.has_value());
  EXPECT_EQ(hub.metrics().sparkline(ui::MetricTab::cpu).size(), 120u);
  QElapsedTimer waited;
  waited.start();
  while (hub.recentAlerts().size() < 4 && waited.elapsed() < 5'000) QCoreApplication::processEvents();
  EXPECT_EQ(hub.recentAlerts().size(), 4u);
}

// A demonstration a person uses reads the same thirty days on every window,
// while its live figures come from its own pipeline alone.
TEST(HubSources, TheDemonstrationStartsWithItsMonthOfHistory) {
  HubBench bench;
  auto& hub = *bench.hub;
  auto store = PipelineParts::openHistory(true, 365, {});
  ASSERT_NE(store, nullptr);
  // False leaves the live model alone, so no snapshot exists until a pipeline brings one.
  HubSources::fillDemonstrationHistory(hub, store, false);
  EXPECT_TRUE(holds<simulated::SimulatedThirtyDayHistory>(hub.history()));
  EXPECT_FALSE(hub.metrics().hasSnapshot());
}

TEST(HubSources, AnAlertOnItsWayToAHubThatIsGoneIsDropped) {
  HubBench bench;
  auto forward = HubSources::alertForwarder(*bench.hub);
  // The forwarder was made from a hub that is gone before the alert is sent, so it can't rely on
  // the reference it was given.
  bench.hub.reset();
  forward(core::Alert{});
  QCoreApplication::processEvents();  // nothing to reach: no crash under the sanitizers
  SUCCEED();
}

// One snapshot in which a sync app moved 10 bytes a second for a second.
core::Snapshot hubMeteredTraffic() {
  core::Snapshot snapshot;
  // With a one-second interval the rate and the amount are the same number: 10 bytes a second in,
  // 0 out, for 1 second is 10 bytes.
  snapshot.interval = std::chrono::seconds(1);
  core::AppAggregate sync;
  sync.app = {"com.example.sync", "Sync"};
  sync.netInBPS = 10;
  sync.netOutBPS = 0;
  snapshot.apps.push_back(sync);
  return snapshot;
}

// Runs the hub's thread until `call`, made on a thread of its own, answers.
template <typename Call>
auto hubAnswerFromAnotherThread(Call call) {
  // The call waits for this thread to run events, so it can't be made here. std::launch::async
  // matters: a deferred call would never report ready and the loop, which has no time limit, would
  // not end.
  auto answer = std::async(std::launch::async, std::move(call));
  while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) QCoreApplication::processEvents();
  return answer.get();
}

TEST(HubSources, TheMeteredSessionCountsSnapshotsFromTheLoopAndHandsItsUsageToTheChecks) {
  HubBench bench;
  auto& model = bench.hub->models().hotspot();
  auto feeds = HubSources::hotspotFeeds(*bench.hub);
  const auto at = core::dateFromReference(1'000'000);

  // Off a metered path nothing is counted and nothing waits for the hub.
  std::thread([&] { feeds.observe(hubMeteredTraffic()); }).join();
  QCoreApplication::processEvents();
  EXPECT_FALSE(model.session());
  // No events run while this waits, so an empty answer here has to come without the hub's thread.
  EXPECT_TRUE(std::async(std::launch::async, feeds.takeRecent).get().empty());

  // The first argument marks the path as metered; update runs on the hub's thread, and the session
  // exists as soon as it returns.
  feeds.update(true, false, at);
  ASSERT_TRUE(model.isExpensive() && model.session());
  std::thread([&] { feeds.observe(hubMeteredTraffic()); }).join();
  QElapsedTimer waited;
  waited.start();
  while (model.session()->byApp.empty() && waited.elapsed() < 5'000) QCoreApplication::processEvents();
  const auto recent = hubAnswerFromAnotherThread(feeds.takeRecent);
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0].id(), "com.example.sync");
  EXPECT_DOUBLE_EQ(recent[0].bytes, 10);
  EXPECT_TRUE(hubAnswerFromAnotherThread(feeds.takeRecent).empty());  // taken once

  // Leaving the metered path stops the counting but keeps the session to read: its total stays at
  // 10 bytes, where counting this snapshot would make 20.
  feeds.update(false, false, at + std::chrono::minutes(1));
  std::thread([&] { feeds.observe(hubMeteredTraffic()); }).join();
  QCoreApplication::processEvents();
  EXPECT_DOUBLE_EQ(model.session()->byApp.at("com.example.sync").bytes, 10);
}

TEST(HubSources, TheChecksDoNotWaitLongForAHubThatDoesNotAnswer) {
  HubBench bench;
  // A limit of 50 milliseconds keeps the wait short, since no events run on this thread while
  // takeRecent is waiting.
  auto feeds = HubSources::hotspotFeeds(*bench.hub, std::chrono::milliseconds(50));
  feeds.update(true, false, core::dateFromReference(1'000'000));
  // The hub's thread is busy (as when it waits for the checks to end): the
  // checks go on with no usage rather than waiting for it.
  EXPECT_TRUE(std::async(std::launch::async, feeds.takeRecent).get().empty());
  QCoreApplication::processEvents();  // the late answer goes nowhere

  // A hub gone while metered: nothing reaches it, nothing is answered.
  bench.hub.reset();
  // With the hub gone, both feeds must give up by themselves: observe has nowhere to post, and
  // takeRecent returns an empty answer.
  feeds.observe(hubMeteredTraffic());
  EXPECT_TRUE(std::async(std::launch::async, feeds.takeRecent).get().empty());
  QCoreApplication::processEvents();
}

TEST(HubSources, SnapshotTimesFromTheLoopReachTheNotificationsModelOnTheHubsThread) {
  HubBench bench;
  auto& model = bench.hub->models().notifications();
  auto feed = HubSources::notificationsFeed(*bench.hub);
  auto store = PipelineParts::openHistory(true, 365, [] { return core::Date{}; });
  ASSERT_NE(store, nullptr);
  const auto at = core::dateFromReference(1'000'000);
  // join() makes sure the feed has returned, so the next check looks at a time that is posted but
  // not yet run.
  std::thread([&] { feed(at, store); }).join();
  EXPECT_EQ(model.started(), std::nullopt);  // not before the hub's thread runs it
  QCoreApplication::processEvents();
  EXPECT_EQ(model.started(), at);
  // Five minutes on, a catch-up begins on the hub's thread.
  std::thread([&] { feed(at + std::chrono::minutes(5), store); }).join();
  // One timer covers both loops below: starting the catch-up and finishing it share the same five
  // seconds.
  QElapsedTimer waited;
  waited.start();
  while (!model.lastAttempt() && waited.elapsed() < 5'000) QCoreApplication::processEvents();
  EXPECT_EQ(model.lastAttempt(), at + std::chrono::minutes(5));
  while (model.isReading() && waited.elapsed() < 5'000) QCoreApplication::processEvents();
  EXPECT_FALSE(model.isReading());

  // A hub gone meanwhile: the time goes nowhere.
  bench.hub.reset();
  std::thread([&] { feed(at + std::chrono::hours(4), store); }).join();
  QCoreApplication::processEvents();
}

// Each notice of the history file reaches the banner's model on the hub's
// thread: the recording's state each time it changes, the kept copies, and
// why a file can't be opened.
TEST(HubSources, HistoryNoticesReachTheBannerOnTheHubsThread) {
  HubBench bench;
  auto& health = bench.hub->models().historyHealth();
  auto feed = HubSources::historyNoticeFeed(*bench.hub);
  using Kind = history::HistoryNotice::Kind;
  using Recording = ui::HistoryHealthModel::Recording;
  // Each row sends one kind of notice and names the recording state it must lead to. The order
  // counts: keepsGettingDamaged comes last because the title check after the loop reads the newest
  // message.
  const struct {
    Kind kind;
    Recording recording;
  } cases[] = {{Kind::unavailable, Recording::unavailable},
               {Kind::reopened, Recording::reopened},
               {Kind::diskFull, Recording::full},
               {Kind::resumed, Recording::resumed},
               {Kind::keepsGettingDamaged, Recording::stopped}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    std::thread([&] { feed({c.kind, core::Date{}, {}, "unable to open database file"}); }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(health.recording(), c.recording);
    ASSERT_FALSE(health.messages().empty());
    if (c.kind == Kind::unavailable) {
      EXPECT_NE(health.messages().back().detail.find("unable to open database file"), std::string::npos);
    }
  }
  EXPECT_EQ(health.messages().back().title,
            "History keeps getting damaged, so Ombrelith has stopped recording it for now");
  // The third field carries the path of the kept copy, and the model must give back that same
  // path.
  std::thread([&] { feed({Kind::damaged, core::Date{}, "/kept/history-damaged.sqlite", {}}); }).join();
  QCoreApplication::processEvents();
  EXPECT_EQ(health.damagedCopy(), "/kept/history-damaged.sqlite");
}

TEST(HubSources, SnapshotsFromTheLoopReachARunningActivityRecordingOnTheHubsThread) {
  HubBench bench;
  auto& recording = bench.hub->models().recording();
  std::vector<std::string> sentences;
  recording.onFinished = [&](const std::string& text) { sentences.push_back(text); };
  auto feed = HubSources::recordingFeed(*bench.hub);
  core::Snapshot snapshot;
  snapshot.at = core::dateFromReference(1'000'000);

  // Idle: nothing is posted, so nothing is counted once recording begins.
  std::thread([&] { feed(snapshot); }).join();
  // Recording begins after the feed was called but before events run, so a snapshot wrongly queued
  // while idle would be counted here.
  recording.begin(bench.folder / "activity.csv", nullptr, snapshot.at);
  QCoreApplication::processEvents();
  EXPECT_EQ(recording.snapshotCount(), 0);

  std::thread([&] { feed(snapshot); }).join();
  EXPECT_EQ(recording.snapshotCount(), 0);  // not before the hub's thread runs it
  QElapsedTimer waited;
  waited.start();
  while (recording.snapshotCount() == 0 && waited.elapsed() < 5'000) QCoreApplication::processEvents();
  EXPECT_EQ(recording.snapshotCount(), 1);
  // stop() must call onFinished and complete the file before it returns, since both are read right
  // after without running events.
  recording.stop(false);
  EXPECT_EQ(sentences, std::vector<std::string>{"Recording saved: 1 reading in activity.csv"});
  // The file must hold the header and one row, each ended by a newline. The expected row is
  // formatted with the recording's own dates, so both sides write the time in the same way.
  EXPECT_EQ(testing::TestFolder::read(bench.folder / "activity.csv"),
            ui::RecordingCSV::header() + '\n' + ui::RecordingCSV::rows(snapshot, recording.dates)[0] + '\n');

  // A hub gone meanwhile: the snapshot goes nowhere.
  recording.begin(bench.folder / "again.csv", nullptr, snapshot.at);
  // The references to the hub's recording model end here and must not be used below.
  bench.hub.reset();
  std::thread([&] { feed(snapshot); }).join();
  QCoreApplication::processEvents();
}

}  // namespace hub_sources_tests
}  // namespace ombrelith::app
