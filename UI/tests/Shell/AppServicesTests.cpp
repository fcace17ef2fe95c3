/*
 * Checks how the hub, AppServices, wires sources, page models, alerts, toasts and confirmed stops
 * together. HubFixture builds a hub over in-memory fakes and replaces its runner so that
 * background work happens inline; what remains is posted to the event loop, which is why the tests
 * call settle() before they read results. The fakes count calls or record what they were given, so
 * a test can tell which object the hub reached and how often. Several tests swap a source or
 * terminator and then check which models are rebuilt, which are kept, and whether work still
 * waiting is dropped.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Preferences.h"
#include "Docker/SimulatedContainerSource.h"
#include "Projects/DevDevices.h"
#include "Projects/DevTools.h"
#include "Projects/HomebrewServices.h"
#include "Simulated/SimulatedActivity.h"
#include "Simulated/SimulatedDeskAndDrives.h"
#include "Simulated/SimulatedDeveloperSources.h"
#include "Simulated/SimulatedProcessSource.h"
#include "Simulated/SimulatedSecurity.h"
#include "Simulated/SimulatedSoftwareAndNetwork.h"
#include "Simulated/SimulatedThirtyDayHistory.h"
#include "Storage/SimulatedStorage.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/IconCache.h"
#include "UI/Pages/Agents/AgentsModel.h"
#include "UI/Pages/Projects/ContainersModel.h"
#include "UI/Pages/Projects/DevDevicesModel.h"
#include "UI/Pages/Projects/DevToolsModel.h"
#include "UI/Pages/Projects/HomebrewServicesModel.h"
#include "UI/Pages/Projects/LocalDatabasesModel.h"
#include "UI/Pages/Projects/ProjectGlanceModel.h"
#include "UI/Pages/Projects/ProjectSpaceModel.h"
#include "UI/Pages/Projects/RemoteSessionsModel.h"
#include "UI/Pages/Security/ProfilesModel.h"
#include "UI/Pages/Storage/PhotosLibraryModel.h"
#include "UI/Shared/Devices/DevicesModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Network/NetworkDetailsModel.h"
#include "UI/Shared/Network/NetworkInterfacesModel.h"
#include "UI/Shared/Network/OpenPortsModel.h"
#include "UI/Shared/Network/WiFiChannelsModel.h"
#include "UI/Shared/Projects/ProjectsModel.h"
#include "UI/Shared/Security/NotificationsModel.h"
#include "UI/Shared/Security/OutdatedSoftwareModel.h"
#include "UI/Shared/Security/SecurityModel.h"
#include "UI/Shared/Security/UnlocksModel.h"
#include "UI/Shared/Startup/StartupModel.h"
#include "UI/Shared/Storage/MountedDrivesModel.h"
#include "UI/Shared/Storage/StorageModel.h"
#include "UI/Shared/WhatsNew/WhatsNewModel.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/KeepAwakeModel.h"
#include "UI/Shell/PageModels.h"
#include "UI/Shell/RecordingModel.h"

namespace ombrelith::ui {
namespace app_services_tests {

using namespace std::chrono_literals;

// Holds alerts newest first, the order the hub expects back from a reload. State is not kept:
// loading answers a default AlertState and saving drops what it is given.
class ListedAlertLog final : public core::AlertStateStore {
 public:
  std::vector<core::Alert> alerts;
  // Makes recentAlerts alone fail; recording and the state calls go on succeeding, so a test can
  // break just the reload.
  bool fails = false;
  std::expected<core::AlertState, core::StoreError> loadState() override { return core::AlertState{}; }
  std::expected<void, core::StoreError> saveState(const core::AlertState&) override { return {}; }
  std::expected<std::vector<core::Alert>, core::StoreError> recentAlerts(std::int64_t limit) override {
    if (fails) return std::unexpected(core::StoreError{});
    // Trims a copy, so the stored list keeps its full length. With 250 alerts and a limit of 100
    // the caller gets the first 100 and the log still holds 250.
    auto out = alerts;
    if (out.size() > static_cast<std::size_t>(limit)) out.resize(limit);
    return out;
  }
  std::expected<void, core::StoreError> recordAlert(const core::Alert& a) override {
    // Goes in at the front to keep the newest-first order; appended at the end, a new alert would
    // be the first one cut off by the limit.
    alerts.insert(alerts.begin(), a);
    return {};
  }
};

// Stops nothing and answers with 1234 whatever targets were confirmed, so the tests can run a
// confirmed request without touching a real process.
class NamedProcessTerminator final : public core::ProcessTerminator {
 public:
  std::expected<core::TerminationResult, core::TerminationError> terminate(const core::ConfirmedTermination&) override {
    return core::TerminationResult{{1234}, {}};
  }
};

// Answers an empty result, so the call count is the only sign that the hub routed a request here.
class CountingContainerTerminator final : public docker::ContainerTerminator {
 public:
  int calls = 0;
  std::expected<core::TerminationResult, docker::DockerError> terminate(const core::ConfirmedTermination&) override {
    ++calls;
    return core::TerminationResult{};
  }
};

class CountingMacReports final : public core::MacReportSource {
 public:
  std::vector<core::MacReport> answer;
  int reads = 0;
  // Ignores the date it is asked for and hands over the whole list. Any narrowing to a number of
  // days that a test sees was therefore done by the hub, not by the source.
  std::vector<core::MacReport> reports(core::Date) override {
    ++reads;
    return answer;
  }
};

// The random id keeps two alerts distinct even when they share a number; the title is what the
// tests use to recognise position in the list.
core::Alert numberedAlert(int n) {
  core::Alert a;
  a.id = core::UUID::random();
  a.title = "alert " + std::to_string(n);
  return a;
}

// A snapshot source the test publishes into, recording the cadences asked.
class PublishedSnapshots final : public core::SnapshotSource {
 public:
  // Keeps only the newest value for a reader that has not caught up, which is what the Stay Awake
  // test relies on when it publishes twice in a row.
  core::LatestValueBroadcaster<core::SharedSnapshot> broadcaster;
  // Every request is appended, repeats included, so a needless second request for the same cadence
  // would show up in a comparison.
  std::vector<core::SamplingCadence> cadences;
  core::LatestValueStream<core::SharedSnapshot> snapshots(core::LatestValueCallback onArrival) override {
    return broadcaster.subscribe(std::move(onArrival));
  }
  void setCadence(core::SamplingCadence cadence) override { cadences.push_back(cadence); }
};

core::SharedSnapshot snapshotOnBattery(double percent, core::ThermalPressure thermal) {
  auto snapshot = std::make_shared<core::Snapshot>();
  // The battery has to be given a value before its percentage can be set, since a fresh snapshot
  // has none.
  snapshot->system.battery = core::BatteryStats{};
  snapshot->system.battery->percent = percent;
  snapshot->system.thermal = thermal;
  return snapshot;
}

// Member order matters. Members are built from top to bottom and destroyed in reverse, so the hub
// must stay last: it takes the preferences, metrics and log as arguments, and its callback writes
// into the reported list.
struct HubFixture : ::testing::Test {
  testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  std::shared_ptr<PublishedSnapshots> snapshots = std::make_shared<PublishedSnapshots>();
  std::shared_ptr<LiveMetrics> metrics = std::make_shared<LiveMetrics>(snapshots, true);
  std::shared_ptr<ListedAlertLog> log = std::make_shared<ListedAlertLog>();
  // Collects the settings the hub passes to its callback. It is declared before the hub so that it
  // exists for as long as the callback can be called.
  std::vector<core::AlertSettings> reported;
  AppServices hub{metrics,
                  nullptr,
                  log,
                  core::AlertSettings::defaults(),
                  nullptr,
                  std::make_shared<NamedProcessTerminator>(),
                  [this](const core::AlertSettings& s) { reported.push_back(s); },
                  prefs};
  HubFixture() {
    // Runs work on the calling thread before returning, which leaves no thread to wait for. A test
    // that needs work to stay unfinished puts in its own runner instead.
    hub.setRunner([](std::function<void()> work) { work(); });
  }
  // Handles the events already waiting and then returns. It does not wait for a timer or another
  // thread, so tests that depend on time use QSignalSpy::wait instead.
  void settle() { QCoreApplication::processEvents(); }
};

TEST_F(HubFixture, StartsEmpty) {
  EXPECT_EQ(hub.historyGeneration(), 0);
  EXPECT_TRUE(hub.recentAlerts().empty());
  EXPECT_FALSE(hub.toast());
  EXPECT_EQ(hub.notificationPermission(), core::NotificationPermission::allowed);
  // No control reads "off" before the program hands the real ones over.
  EXPECT_THROW(hub.controls(), std::logic_error);
  // The flag shows that controls() gives back the very callbacks handed to setControls, not a set
  // of its own.
  bool cleaned = false;
  auto controls = previewControls();
  controls.cleanKeyboard = [&cleaned] { cleaned = true; };
  hub.setControls(controls);
  hub.controls().cleanKeyboard();
  EXPECT_TRUE(cleaned);
  EXPECT_FALSE(hub.models().whatsNew().pendingVersion());
  EXPECT_EQ(hub.navigation().selection(), SidebarItem::overview);
}

TEST_F(HubFixture, RecentAlertsReloadToTheNewestHundredAndStayBounded) {
  // Fills the log directly, in order, so that "alert 0" counts as the newest and the reload has
  // more than twice the hundred it may keep.
  for (int i = 0; i < 250; ++i) log->alerts.push_back(numberedAlert(i));
  hub.reloadRecentAlerts();
  settle();
  ASSERT_EQ(hub.recentAlerts().size(), 100u);
  EXPECT_EQ(hub.recentAlerts().front().title, "alert 0");

  // The list is already full, so adding at the front must push one out: the count stays at 100
  // while the first title changes from "alert 0" to "alert -1".
  hub.addRecentAlert(numberedAlert(-1));
  ASSERT_EQ(hub.recentAlerts().size(), 100u);
  EXPECT_EQ(hub.recentAlerts().front().title, "alert -1");

  // A failed read empties the list; the hundred alerts from the earlier reload are not kept on
  // show as if they were still current.
  log->fails = true;
  hub.reloadRecentAlerts();
  settle();
  EXPECT_TRUE(hub.recentAlerts().empty());
}

TEST_F(HubFixture, ReplacingStoresEmptiesAlertsAndBumpsTheGeneration) {
  hub.addRecentAlert(numberedAlert(1));
  hub.replaceStores(nullptr, log);
  // Passes the same stores a second time on purpose. The generation counts replacements, not
  // differences between stores, so two calls give 2.
  hub.replaceStores(nullptr, log);
  EXPECT_TRUE(hub.recentAlerts().empty());
  EXPECT_EQ(hub.historyGeneration(), 2);
}

TEST_F(HubFixture, AlertSettingsReportOnlyRealChanges) {
  QSignalSpy spy(&hub, &AppServices::alertSettingsChanged);
  // Settings equal to the current ones are no change, so not even the signal is sent.
  hub.setAlertSettings(core::AlertSettings::defaults());
  EXPECT_EQ(spy.count(), 0);
  hub.setAlertsMuted(true, "com.example.noisy");
  hub.setAlertsMuted(true, "com.example.noisy");
  // The signal and the callback follow different rules. Both mute calls send the signal, but only
  // the first changes the muted set, so the callback gets a single report.
  EXPECT_EQ(spy.count(), 2);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_TRUE(reported[0].mutedAppIDs.contains("com.example.noisy"));
}

TEST_F(HubFixture, ToastClearsAfterItsTimeAndANewerOneRestartsIt) {
  QSignalSpy spy(&hub, &AppServices::toastChanged);
  hub.showToast("Stopped");
  // The same text is already showing, so this sends no second signal. The count of 1 below depends
  // on it, and the next signal to arrive is then the one for clearing.
  hub.showToast("Stopped");
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(hub.toast(), "Stopped");
  // Waits for the hub's own timer to clear the toast. The limit must stay longer than the time a
  // toast is shown, or this fails without anything being broken.
  ASSERT_TRUE(spy.wait(7000));
  EXPECT_FALSE(hub.toast());
}

TEST_F(HubFixture, MacReportsAreReadAtMostEveryFiveMinutes) {
  auto source = std::make_shared<CountingMacReports>();
  // A fixed time, with each later call giving its own offset from it, so the five-minute limit is
  // tested without waiting.
  const core::Date now = core::dateFromReference(800'000'000);
  // Ages of 20 and 2 days tell the windows apart: 30 and 90 days take in both reports, 7 days only
  // the recent one.
  core::MacReport old, recent;
  old.at = now - 20 * 24h;
  recent.at = now - 2 * 24h;
  source->answer = {old, recent};
  hub.setMacReportSource(source);

  std::vector<std::size_t> counts;
  auto count = [&](std::vector<core::MacReport> r) { counts.push_back(r.size()); };
  hub.macReports(30, now, count);
  settle();
  hub.macReports(7, now + 100s, count);
  hub.macReports(90, now + 100s, count);
  // One read serves three windows, so the hub must keep the full list and narrow it for each call.
  // Had it kept only what the 30-day call needed, a wider window could come up short.
  EXPECT_EQ(source->reads, 1);
  // The first read was at now, so at 301 seconds it is just past the limit of 300 and the source
  // is read a second time.
  hub.macReports(7, now + 301s, count);  // stale
  settle();
  // The last read was at now + 301s, so its age here is negative. Testing only for an age above
  // 300 seconds would keep the old list until the clock caught up; the hub reads a third time
  // instead.
  hub.macReports(7, now - 10s, count);  // a clock that went back
  settle();
  EXPECT_EQ(source->reads, 3);
  // In call order: 30 days gives 2, 7 gives 1, 90 gives 2, and the two later 7-day calls give 1
  // each.
  EXPECT_EQ(counts, (std::vector<std::size_t>{2, 1, 2, 1, 1}));
}

TEST_F(HubFixture, ContainersRouteToTheContainerTerminatorAndSwitchingDropsAWaitingRequest) {
  auto containers = std::make_shared<CountingContainerTerminator>();
  ConfirmedAction::Request request;
  // One container and one process in the same request, so that a single confirmation has to be
  // split between two terminators.
  request.targets = {core::TerminationTarget::container("c1", "db"), core::TerminationTarget::process(1234)};
  std::optional<TerminationOutcome> outcome;
  request.completion = [&](const TerminationOutcome& o) { outcome = o; };
  ASSERT_TRUE(hub.confirmedAction().request(request));
  // Only the terminator is new; the source and restarter are handed back as they were. The waiting
  // request must still go, because it was put to the user while another terminator was in place.
  hub.useContainers(hub.models().containers().source(), hub.models().containers().restarter(), containers);
  EXPECT_FALSE(hub.confirmedAction().pending());
  // The same request is accepted again, which shows that dropping it left the flow free for a new
  // one.
  ASSERT_TRUE(hub.confirmedAction().request(request));
  hub.useProjects(nullptr, std::make_shared<NamedProcessTerminator>());
  EXPECT_FALSE(hub.confirmedAction().pending());
  // Only useProjects moves this on; the useContainers call before it leaves the projects'
  // generation alone.
  EXPECT_EQ(hub.models().projects().sourceGeneration(), 1u);

  ASSERT_TRUE(hub.confirmedAction().request(request));
  // accept() must find a pending request, since its answer is dereferenced at once. That is why
  // the request is made again after the last switch.
  hub.confirmedAction().run(*hub.confirmedAction().accept());
  settle();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(containers->calls, 1);
  // Two results for two targets, though the container terminator was called once: the process went
  // its own way and both answers were joined into one outcome.
  EXPECT_EQ(outcome->results.size(), 2u);
}

TEST_F(HubFixture, RestoreOffersTheNotesOfANewVersion) {
  // This folder and the preferences below hide the fixture's members of the same names, so restore
  // reads from a different store than the one the hub was built with.
  testing::TestFolder folder;
  core::Preferences prefs(folder / "preferences.json");
  // Only a line that starts with a dash and a space counts as a note. The heading is skipped, and
  // so is "-not a note", which leaves "Faster charts" alone.
  folder.write("releases/2.0.md", "# 2.0\n- Faster charts\n-not a note\n");
  // The last version seen must differ from the one restored, here 1.0 against 2.0, or there would
  // be nothing new to offer.
  ASSERT_TRUE(prefs.setText(WhatsNewModel::lastSeenVersionKey, "1.0"));
  ASSERT_TRUE(prefs.setText("navigation.lastSidebarItem", "alerts"));
  QSignalSpy spy(&hub, &AppServices::whatsNewChanged);
  hub.restore(prefs, "2.0", folder / "releases");
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(hub.navigation().selection(), SidebarItem::alerts);
  EXPECT_EQ(hub.models().whatsNew().pendingVersion(), "2.0");
  EXPECT_EQ(hub.models().whatsNew().notes(), std::vector<std::string>{"Faster charts"});
}

// A startup alert, from its notification or Alerts › Recent, opens
// Startup on the item it names, also when another was selected and when
// the same alert is opened again.
TEST_F(HubFixture, AStartupAlertOpensStartupOnTheItemItNames) {
  auto& startup = hub.models().startup();
  startup.load();
  settle();
  // With fewer than two items the first and the last would be the same one, and the selection
  // could seem to move when it had not.
  ASSERT_GE(startup.items().size(), 2u);
  // Both items are copied, so they stay usable whatever the model does to its list while alerts
  // are opened.
  const auto other = startup.items().front();
  const auto named = startup.items().back();
  for (int opened = 0; opened < 2; ++opened) {
    // Moves the selection away before each round; otherwise the second round would pass on what
    // the first had left selected.
    startup.setSelection(other.id);
    // The alert names its item by label after the "startup:" prefix, while the selection is an id,
    // so the label has to be looked up among the loaded items. That is why load() comes first.
    hub.navigation().open(core::AlertRule::newStartupItem, "startup:" + named.label);
    settle();
    EXPECT_EQ(hub.navigation().selection(), SidebarItem::startup);
    EXPECT_EQ(startup.selection(), named.id) << opened;
    // The highlight is used up once the item is selected. Left in place, it would still be set
    // when the user moved on to another page.
    EXPECT_FALSE(hub.navigation().highlightedAppID());
  }
  // Another page's highlight is left for that page.
  hub.navigation().open(core::AlertRule::highCPU, "startup:" + named.label);
  EXPECT_EQ(hub.navigation().highlightedAppID(), "startup:" + named.label);
}

TEST_F(HubFixture, StartsOverTheSimulatedContainerEngineAndStorage) {
  // One simulated engine serves the containers page, the flow's container
  // side and the project-space disk figures.
  EXPECT_EQ(std::dynamic_pointer_cast<docker::ContainerSource>(hub.containerTerminator()),
            hub.models().containers().source());
  // The engine is held through different interfaces, so each pointer is cast to ContainerSource
  // before the two are compared.
  EXPECT_EQ(std::dynamic_pointer_cast<docker::ContainerSource>(hub.models().projectSpace()->dockerEngine()),
            hub.models().containers().source());
  // The project space throws away through the storage scanner's trasher.
  EXPECT_EQ(hub.models().projectSpace()->trasher().get(), &hub.storageScanner()->trasher());
  EXPECT_EQ(hub.storageScanner()->home(), "/home/demo");
  EXPECT_NE(hub.models().storage()->scanner(), hub.storageScanner());  // a second scanner of the same values
  // Building the hub and its storage model starts no scan; that waits until one is asked for.
  EXPECT_EQ(hub.models().storage()->phase(), StorageModel::Phase::idle);
  EXPECT_TRUE(hub.models().startup().source());
  EXPECT_TRUE(hub.models().agents().source());
  EXPECT_TRUE(hub.sources().processDetails);

  // A container engine without disk figures gives the project space none.
  hub.useContainers(nullptr, hub.models().containers().restarter(), hub.containerTerminator());
  // The engine is worked out again from the source on each switch. A null source therefore clears
  // it, even though the terminator passed along is still the simulated engine.
  EXPECT_FALSE(hub.models().projectSpace()->dockerEngine());
}

// A reader the simulated hub hands a page or a card, and whether it answers
// the demonstration's data.
struct SimulatedReader {
  const char* name;
  // Takes the hub as an argument, so the source is looked up when the check runs, not when the
  // table is built.
  std::function<bool(AppServices&)> answers;
};

// A missing source counts as a failed check: the null test comes first, so the check is never
// called on nothing and the loop can go on to the next reader.
template <class Source, class Check>
bool readerAnswers(const std::shared_ptr<Source>& source, Check check) {
  return source && check(*source);
}

// A switchable source and the model built with it hold separate stand-ins,
// and both answer.
template <class Source, class Check>
bool bothReadersAnswer(const std::shared_ptr<Source>& source, const std::shared_ptr<Source>& modelSource, Check check) {
  // Two null pointers are equal, so the first comparison already fails when neither source is
  // there. Sharing one object fails too, even if it answers correctly.
  return source != modelSource && readerAnswers(source, check) && readerAnswers(modelSource, check);
}

TEST_F(HubFixture, EveryPageAndCardReadsTheDemonstrationData) {
  // Read once and copied into the checks that need a time, so they all ask about the same moment.
  const core::Date now = core::ReferenceClock::now();
  const std::vector<SimulatedReader> readers = {
      {"network details",
       [](AppServices& h) {
         // The double negation turns whatever details() gives into a plain bool for the check.
         return readerAnswers(h.models().networkDetails().source(), [](auto& s) { return !!s.details(); });
       }},
      {"network interfaces",
       [](AppServices& h) {
         // A Linux desktop's six: Wi-Fi, loopback, WireGuard, USB Ethernet, Thunderbolt and libvirt's bridge.
         return readerAnswers(h.models().networkInterfaces().source(),
                              [](auto& s) { return s.interfaces().size() == 6; });
       }},
      {"Wi-Fi neighbourhood",
       [](AppServices& h) {
         return readerAnswers(h.models().wifiChannels().source(), [](auto& s) {
           const auto reading = s.scan();
           // The reading can hold something other than a scan, in which case get_if gives null and
           // the check fails instead of throwing.
           const auto* scan = std::get_if<core::WiFiScan>(&reading.value);
           return scan && !scan->heard.empty();
         });
       }},
      {"profiles",
       [](AppServices& h) {
         return readerAnswers(h.models().profiles().source(),
                              [](auto& s) { return s.profiles().profiles.size() == 2; });
       }},
      {"unlocks",
       [now](AppServices& h) {
         return readerAnswers(h.models().unlocks().source(), [now](auto& s) {
           const auto reading = s.unlocks(now);
           return reading.reading() && !reading.reading()->unlocks.empty();
         });
       }},
      {"notification log",
       [now](AppServices& h) {
         return readerAnswers(h.models().notifications().source(), [now](auto& s) {
           // Only the kind of answer matters here: a log that was read but held no entries would
           // pass as well.
           return std::holds_alternative<core::NotificationLogReading::Read>(s.read(now - 24h, now).value);
         });
       }},
      {"Photos library",
       [](AppServices& h) {
         return readerAnswers(h.models().photosLibrary().source(), [](auto& s) {
           // The demonstration's Linux desktop holds no Photos library.
           return s.report().empty();
         });
       }},
      {"mounted drives",
       [](AppServices& h) {
         return readerAnswers(h.models().mountedDrives().source(), [](auto& s) {
           const auto network = s.networkDrives();
           // Asks for both kinds of drive: at least one external drive, and a network drive on the
           // simulated media server.
           return !s.externalDrives().empty() && std::ranges::any_of(network, [](const core::NetworkDrive& d) {
             return d.server == simulated::SimulatedMountedDrives::mediaServer;
           });
         });
       }},
      {"drive health",
       [](AppServices& h) {
         return readerAnswers(h.sources().driveHealth, [](auto& s) { return !s.health().empty(); });
       }},
      {"process arguments",
       [](AppServices& h) {
         // These counts belong to the simulated processes 3 and 4, so changing their arguments
         // there means changing them here.
         return readerAnswers(h.sources().processArguments,
                              [](auto& s) { return s.arguments(3).size() == 2 && s.arguments(4).size() == 1; });
       }},
      {"sleep blockers",
       [](AppServices& h) {
         return readerAnswers(h.sources().sleepBlockers, [](auto& s) { return s.blockers().size() == 1; });
       }},
      {"installed software",
       [](AppServices& h) {
         // The software model shares the hub's source, unlike the pairs below, so here the two
         // pointers must be equal.
         return h.models().software().source == h.softwareSource() &&
                readerAnswers(h.softwareSource(), [](auto& s) { return s.inventory().size() == 6; });
       }},
      {"Homebrew services",
       [](AppServices& h) {
         return bothReadersAnswer(h.homebrewSource(), h.models().homebrewServices()->source(),
                                  [](auto& s) { return !s.services().empty(); });
       }},
      {"dev devices",
       [](AppServices& h) {
         return bothReadersAnswer(h.devDeviceSource(), h.models().devDevices()->source(),
                                  [](auto& s) { return !s.reading(false).devices.empty(); });
       }},
      {"dev tools",
       [](AppServices& h) {
         return bothReadersAnswer(h.devToolSource(), h.models().devTools()->source(),
                                  [](auto& s) { return !s.tools().empty(); });
       }},
      {"local databases",
       [](AppServices& h) {
         return bothReadersAnswer(h.localDatabaseSource(), h.models().localDatabases()->source(),
                                  [](auto& s) { return s.databases().size() == 4; });
       }},
      {"project glance",
       [](AppServices& h) {
         // The progress callback does nothing because only the returned list is counted.
         return bothReadersAnswer(h.projectGlanceSource(), h.models().projectGlance()->source(),
                                  [](auto& s) { return s.glances([](const auto&) {}).size() == 6; });
       }},
      {"remote sessions",
       [](AppServices& h) {
         return bothReadersAnswer(h.remoteSessionSource(), h.models().remoteSessions()->source(), [](auto& s) {
           const auto sessions = s.sessions();
           // Either role is enough: the bastion may be the host of a session or the jump on the
           // way to another host.
           return std::ranges::any_of(sessions, [](const core::RemoteSession& r) {
             return r.host == simulated::SimulatedRemoteSessions::bastionHost ||
                    r.jump == simulated::SimulatedRemoteSessions::bastionHost;
           });
         });
       }},
      {"security",
       [](AppServices& h) {
         return bothReadersAnswer(h.securitySource(), h.models().security()->source(), [](auto& s) {
           const auto extensions = s.systemExtensions();
           // Looks for one known identifier instead of a count, so more simulated extensions can
           // be added without breaking this.
           return std::ranges::any_of(extensions, [](const core::SystemExtensionItem& e) {
             return e.identifier == simulated::SimulatedSecurity::vpnExtensionID;
           });
         });
       }},
      {"desk",
       [](AppServices& h) {
         return bothReadersAnswer(h.deskSource(), h.models().devices()->source(),
                                  [](auto& s) { return s.details().displays.size() >= 2; });
       }},
  };
  // EXPECT lets the loop go on after a failure, so one run names every reader that does not
  // answer.
  for (const auto& reader : readers) EXPECT_TRUE(reader.answers(hub)) << reader.name;
}

TEST_F(HubFixture, SettingASourceBuildsANewModelEvenForTheSameSource) {
  QSignalSpy rebuilt(&hub, &AppServices::pageModelsChanged);
  // Holding the old model keeps it alive, so its address cannot be reused by the next one. Without
  // that, the comparisons below could find two different models equal.
  const auto first = hub.models().openPorts();
  hub.setOpenPortSource(hub.openPortSource());
  const auto second = hub.models().openPorts();
  hub.setOpenPortSource(hub.openPortSource());
  EXPECT_NE(first, second);
  EXPECT_NE(second, hub.models().openPorts());
  EXPECT_EQ(hub.models().openPorts()->source(), hub.openPortSource());
  // One announcement for each call, although the source was the same object both times.
  EXPECT_EQ(rebuilt.count(), 2);
  hub.models().setModel(hub.models().openPorts());  // the same object: nothing to announce
  EXPECT_EQ(rebuilt.count(), 2);
  // A model without a source is accepted like any other and announced, because it is a different
  // object.
  hub.models().setModel(std::make_shared<OpenPortsModel>(nullptr));
  EXPECT_EQ(rebuilt.count(), 3);
  EXPECT_FALSE(hub.models().openPorts()->source());

  // The outdated-software model is kept and only forgets what it read.
  auto& software = hub.models().software();
  // Puts in three empty items and a read time by hand, so there is something to forget when the
  // source changes.
  software.items.resize(3);
  software.readAt = core::dateFromReference(1);
  hub.setSoftwareSource(nullptr);
  // Compares addresses: code that holds a reference to this model, as the test does, must find it
  // still valid after the source is switched.
  EXPECT_EQ(&software, &hub.models().software());
  EXPECT_TRUE(software.items.empty());
  EXPECT_FALSE(software.readAt);
}

TEST_F(HubFixture, RescanRunsOnlyOnTheStoragePageAndASwitchedScannerCancelsIt) {
  std::vector<std::function<void()>> held;  // scans that never finish
  // Work is queued and not run, so a scan stays in progress for as long as the test needs it to.
  hub.setRunner([&](std::function<void()> work) { held.push_back(std::move(work)); });
  EXPECT_FALSE(hub.models().canRescanStorage());
  // Away from the storage page this must do nothing at all; the empty queue shows that no scan was
  // even handed to the runner.
  hub.models().rescanStorage();
  EXPECT_TRUE(held.empty());

  hub.navigation().setSelection(SidebarItem::storage);
  ASSERT_TRUE(hub.models().canRescanStorage());
  hub.models().rescanStorage();
  ASSERT_EQ(held.size(), 1u);
  // Keeps the old model alive past the switch, so its state can still be read once the hub has
  // replaced it.
  const auto scanning = hub.models().storage();
  EXPECT_EQ(scanning->phase(), StorageModel::Phase::scanning);
  // A running scan blocks a second one, even though the storage page is still selected.
  EXPECT_FALSE(hub.models().canRescanStorage());
  // A copy, because the model lets go of its task when it is cancelled. The copy shares the
  // cancelled flag, so the change can still be seen through it.
  const auto task = *scanning->scanTask();

  // Asks for an icon first, so that the count of zero after the switch has something to clear.
  IconCache::shared().icon("/usr/bin/true");
  auto scanner =
      std::make_shared<storage::SimulatedStorageScanner>(storage::FullDiskAccessStatus::denied, core::Duration{});
  hub.setStorageScanner(scanner);
  // Work already handed to the runner cannot be taken back, so cancelling means raising a flag
  // that the scan finds when it runs.
  EXPECT_TRUE(task.cancelled->load());
  EXPECT_EQ(scanning->phase(), StorageModel::Phase::idle);
  EXPECT_FALSE(scanning->scanTask());
  EXPECT_NE(hub.models().storage(), scanning);
  EXPECT_EQ(hub.models().storage()->scanner(), scanner);
  // The project space must follow the switch, or it would go on throwing away through the old
  // scanner.
  EXPECT_EQ(hub.models().projectSpace()->trasher().get(), &scanner->trasher());
  EXPECT_EQ(IconCache::shared().count(), 0u);
  // The page is still storage and the new model is idle, so a rescan is on offer again without
  // leaving the page.
  EXPECT_TRUE(hub.models().canRescanStorage());

  held.front()();  // the cancelled scan, run late, leaves no trace
  settle();
  EXPECT_EQ(scanning->phase(), StorageModel::Phase::idle);
}

TEST_F(HubFixture, StayAwakeReadsTheLatestSnapshotAndToastsWhyItEnded) {
  EXPECT_FALSE(hub.models().keepAwake().reading().battery);  // no snapshot yet
  metrics->start();
  snapshots->broadcaster.publish(snapshotOnBattery(40, core::ThermalPressure::fair));
  // Published before the event loop has had a turn, so this value takes the place of the 40
  // percent one and a single signal covers both.
  snapshots->broadcaster.publish(snapshotOnBattery(39, core::ThermalPressure::serious));
  // Attached after publishing, which works because the signal is delivered later, when the event
  // loop runs inside wait().
  QSignalSpy delivered(metrics.get(), &LiveMetrics::snapshotChanged);
  ASSERT_TRUE(delivered.wait(2000));
  settle();
  EXPECT_EQ(delivered.count(), 1);  // told once, reads the newest
  const auto reading = hub.models().keepAwake().reading();
  ASSERT_TRUE(reading.battery);
  EXPECT_EQ(reading.battery->percent, 39);
  EXPECT_EQ(reading.thermal, core::ThermalPressure::serious);

  // Calls the callbacks as the models would, which shows that the hub connected each of them to
  // its toast. Every new message replaces the one before.
  hub.models().keepAwake().onEnded("Stay Awake ended: the battery is low");
  EXPECT_EQ(hub.toast(), "Stay Awake ended: the battery is low");
  hub.models().recording().onFinished("Recording saved");
  EXPECT_EQ(hub.toast(), "Recording saved");
  hub.models().keepAwake().onRefused("Stay Awake couldn't start");
  EXPECT_EQ(hub.toast(), "Stay Awake couldn't start");
}

TEST_F(HubFixture, TheLiveModelSamplesVisiblyWhileAnySurfaceShows) {
  // The live model has a runner of its own; the one set in the fixture serves only the hub.
  metrics->setRunner([](std::function<void()> work) { work(); });
  metrics->setVisible(true, LiveMetrics::Surface::mainWindow);
  metrics->setVisible(true, LiveMetrics::Surface::menuBarWindow);
  // The menu bar window still shows, so hiding the main one changes nothing. Idle is asked for
  // only when the last surface goes.
  metrics->setVisible(false, LiveMetrics::Surface::mainWindow);
  metrics->setVisible(false, LiveMetrics::Surface::menuBarWindow);
  // Was never shown, so hiding it must not send a second idle request.
  metrics->setVisible(false, LiveMetrics::Surface::settings);
  // Five calls but two requests: the first surface to show gives visible and the last to hide
  // gives idle.
  EXPECT_EQ(snapshots->cadences,
            (std::vector<core::SamplingCadence>{core::SamplingCadence::visible, core::SamplingCadence::idle}));
}

TEST(AppServicesPreview, ShowsMovingSimulatedFigures) {
  testing::TestFolder folder;
  // Declared before the hub, so the preferences and their folder outlast it.
  core::Preferences prefs(folder / "preferences.json");
  auto hub = AppServices::preview(prefs);
  EXPECT_TRUE(hub->metrics().isSimulated());
  EXPECT_EQ(hub->metrics().cadence(), core::SamplingCadence::visible);
  QSignalSpy delivered(&hub->metrics(), &LiveMetrics::snapshotChanged);
  // The first snapshot may have come before the spy was attached. Checking for it first avoids
  // waiting for a signal that has already passed.
  ASSERT_TRUE(hub->metrics().snapshot() || delivered.wait(5000));
  EXPECT_FALSE(hub->metrics().snapshot()->apps.empty());
  EXPECT_EQ(hub->controls().helperStatus(), HelperStatus::needsSignedBuild);

  // The Projects page lists simulated dev servers, and one stopped there
  // leaves the list.
  const auto servers = std::dynamic_pointer_cast<simulated::SimulatedDevServers>(hub->models().projects().source());
  ASSERT_TRUE(servers);
  // The list and the terminator are one object, which is how stopping a server takes it off the
  // list the page reads.
  EXPECT_EQ(std::dynamic_pointer_cast<simulated::SimulatedDevServers>(hub->projectTerminator()), servers);
  // A copy of the entries as they were, to be compared with the list after the stop.
  const auto before = servers->entries();
  ASSERT_FALSE(before.empty());
  ConfirmedAction::Request request;
  // Each entry carries its own stop target, so the request needs nothing made up by the test.
  request.targets = {before.front().server.stopTarget};
  std::optional<TerminationOutcome> outcome;
  request.completion = [&](const TerminationOutcome& o) { outcome = o; };
  // From here on the stop runs inside run(), and only the posted completion is left for
  // processEvents.
  hub->setRunner([](std::function<void()> work) { work(); });
  ASSERT_TRUE(hub->confirmedAction().request(request));
  hub->confirmedAction().run(*hub->confirmedAction().accept());
  QCoreApplication::processEvents();
  ASSERT_TRUE(outcome);
  // Asks for fewer entries, not for exactly one fewer, so entries that leave together are allowed.
  EXPECT_LT(servers->entries().size(), before.size());
}

}  // namespace app_services_tests
}  // namespace ombrelith::ui
