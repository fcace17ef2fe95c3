/*
 * Fills the hub, a ui::AppServices, with the sources that its pages and models read. makeHub
 * starts it on simulated data; attach later gives it the pipeline's stores and snapshot source,
 * starts its metrics and installs the live or the simulated set. The feeds made here let other
 * threads reach the hub: they hold it through a QPointer and post work to the application's
 * thread, where the models are touched. Those that need an answer wait for it on a future, for a
 * limited time, and otherwise return an empty or default value.
 */
#include "Ombrelith/HubSources.h"

#include <QCoreApplication>
#include <QPointer>
#include <atomic>
#include <future>

#include "App/AlertInputBuilders.h"
#include "App/SamplingPipeline.h"
#include "Core/Foundation/Clock.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Paths.h"
#include "Docker/ContainerActions.h"
#include "Docker/ContainerSource.h"
#include "Docker/SimulatedContainerSource.h"
#include "Export/MacModel.h"
#include "Grouping/LiveSleepBlockers.h"
#include "Platform/DesktopEntries.h"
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
#include "Projects/SignalTerminator.h"
#include "Projects/SimulatedProcessDetails.h"
#include "Protections/LiveSecurity.h"
#include "Protections/LiveUnlocks.h"
#include "Sampling/LiveCrashReports.h"
#include "Sampling/LiveDesk.h"
#include "Sampling/LiveMacReports.h"
#include "Sampling/LiveNetworkDetails.h"
#include "Sampling/LiveNetworkInterfaces.h"
#include "Sampling/LivePresenting.h"
#include "Sampling/LiveSoftwareUpdates.h"
#include "Sampling/LiveWiFiScan.h"
#include "Sensors/LiveDriveHealth.h"
#include "Sensors/LiveMountedDrives.h"
#include "Simulated/SimulatedActivity.h"
#include "Simulated/SimulatedCatalog.h"
#include "Simulated/SimulatedDeskAndDrives.h"
#include "Simulated/SimulatedDeveloperSources.h"
#include "Simulated/SimulatedNames.h"
#include "Simulated/SimulatedProcessSource.h"
#include "Simulated/SimulatedProjectSpace.h"
#include "Simulated/SimulatedSecurity.h"
#include "Simulated/SimulatedServices.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Simulated/SimulatedSoftwareAndNetwork.h"
#include "Simulated/SimulatedStorageScanner.h"
#include "Simulated/SimulatedSystemSources.h"
#include "Simulated/SimulatedThirtyDayHistory.h"
#include "Startup/LinuxStartupSource.h"
#include "Startup/SimulatedStartupSource.h"
#include "Startup/UserUnitToggle.h"
#include "Storage/LiveProjectGlance.h"
#include "Storage/LiveStorageScanner.h"
#include "Storage/PhotosLibraryFinder.h"
#include "Storage/ProjectSpace.h"
#include "Storage/SimulatedStorage.h"
#include "UI/Pages/Agents/AgentsModel.h"
#include "UI/Pages/Security/ProfilesModel.h"
#include "UI/Pages/Storage/PhotosLibraryModel.h"
#include "UI/Shared/Checkup/UnusualModel.h"
#include "UI/Shared/Crashes/CrashFilter.h"
#include "UI/Shared/History/HistoryHealthModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Metrics/HotspotModel.h"
#include "UI/Shared/Network/NetworkDetailsModel.h"
#include "UI/Shared/Network/NetworkInterfacesModel.h"
#include "UI/Shared/Network/WiFiChannelsModel.h"
#include "UI/Shared/NextMac/NextMacModel.h"
#include "UI/Shared/Security/NotificationsModel.h"
#include "UI/Shared/Security/OutdatedSoftwareModel.h"
#include "UI/Shared/Security/UnlocksModel.h"
#include "UI/Shared/Startup/StartupModel.h"
#include "UI/Shared/Storage/MountedDrivesModel.h"
#include "UI/Shell/KeepAwakeModel.h"
#include "UI/Shell/PageModels.h"
#include "UI/Shell/RecordingModel.h"

namespace ombrelith::app {

namespace {

constexpr std::uint64_t hubFileNodeThreshold = 1'000'000;

// Creates the source on the first call and hands out the same one from then on, so installing the
// live set again keeps the object. The reference stays valid because it names a function-local
// static.
const std::shared_ptr<projects::LiveProcessDetailsSource>& hubSharedProcessDetails() {
  static const auto details =
      std::make_shared<projects::LiveProcessDetailsSource>([] { return core::WallClock::system().now(); });
  return details;
}

core::Date hubNow() { return core::WallClock::system().now(); }

// Needs hub.sources() to be filled beforehand, since the mounted drives are built on its
// driveHealth; install() sees to that order.
void installLiveHubSources(ui::AppServices& hub, std::shared_ptr<projects::ProjectMonitor> projects) {
  const std::string home = core::homeDirectory().string();
  hub.setStorageScanner(std::make_shared<storage::LiveStorageScanner>(home, hubFileNodeThreshold));
  // The report names this machine as its firmware and processor tell it.
  hub.models().nextMac().setMachineNames([] {
    return ui::MachineNames{exporting::MacModel::marketingName(), exporting::MacModel::chipName()};
  });
  hub.setProjectSpaceScanner(std::make_shared<storage::LiveProjectSpaceScanner>(home));
  hub.setHomebrewSource(std::make_shared<projects::LiveHomebrewServices>());
  hub.setSoftwareSource(std::make_shared<projects::LiveInstalledSoftware>(home));
  // The measuring function keeps its own copy of the home path, because the source that holds it
  // outlives this call.
  hub.setDevDeviceSource(std::make_shared<projects::LiveDevDevices>(
      home, [home](const std::string& path) { return storage::LiveStorageScanner::measure(path, home); }));
  hub.setDevToolSource(std::make_shared<projects::LiveDevTools>());
  hub.setOpenPortSource(std::make_shared<projects::LiveOpenPorts>());
  hub.setLocalDatabaseSource(std::make_shared<projects::LiveLocalDatabases>());
  hub.setProjectGlanceSource(std::make_shared<storage::LiveProjectGlance>(home));
  hub.setRemoteSessionSource(std::make_shared<projects::LiveRemoteSessions>());
  hub.setSignatureSource(std::make_shared<projects::LiveCodeSignatures>());
  hub.setSecuritySource(std::make_shared<protections::LiveSecurity>(home));
  hub.setDeskSource(std::make_shared<sampling::LiveDesk>());
  hub.setMacReportSource(std::make_shared<sampling::LiveMacReports>());

  hub.models().networkDetails().useSource(std::make_shared<sampling::LiveNetworkDetails>());
  hub.models().networkInterfaces().useSource(std::make_shared<sampling::LiveNetworkInterfaces>());
  hub.models().wifiChannels().useSource(std::make_shared<sampling::LiveWiFiScan>());
  // The live set has no source for profiles, so the model is explicitly given none; the simulated
  // set supplies one.
  hub.models().profiles().useSource(nullptr);
  hub.models().unlocks().useSource(std::make_shared<protections::LiveUnlocks>());
  hub.models().notifications().useSource(std::make_shared<sampling::LiveNotificationLog>());
  hub.models().photosLibrary().useSource(std::make_shared<storage::LivePhotosLibrary>(home));
  // Shares the drive health object of the on-demand sources instead of creating a second one.
  hub.models().mountedDrives().useSource(std::make_shared<sensors::LiveMountedDrives>(hub.sources().driveHealth), true);

  // A monitor from the caller is shared with the hub. Without one, the hub gets its own, which
  // reads the system's wall clock.
  if (!projects) projects = std::make_shared<projects::ProjectMonitor>([] { return hubNow(); });
  hub.useProjects(std::move(projects), std::make_shared<projects::SignalTerminator>());
  // The engine is looked for again at each request, so one started later is found.
  hub.useContainers(std::make_shared<docker::DockerContainerSource>(docker::discovery::live()),
                    std::make_shared<docker::DockerController>(docker::discovery::live()),
                    std::make_shared<docker::DockerTerminator>(docker::discovery::live()));
  // One set of folders serves both the reader and the toggle, so an entry is switched in the same
  // places where it was listed.
  const auto folders = startup::LinuxStartupSource::Folders::standard();
  hub.models().startup().use(
      std::make_shared<startup::LinuxStartupSource>(folders, [] { return startup::RunningExecutables::current(); }),
      std::make_shared<startup::LinuxStartupToggle>(folders));
  hub.models().agents().useSource(std::make_shared<projects::LiveAgentSource>());
}

// Mirrors the live installation setter by setter, so a source added to one set usually needs its
// counterpart in the other, or the hub keeps whatever it held before.
void installSimulatedHubSources(ui::AppServices& hub) {
  // The time is read once and given to each source that needs it, so their made-up times refer to
  // the same moment.
  const core::Date now = hubNow();
  hub.setStorageScanner(
      simulated::makeSimulatedStorageScanner(storage::FullDiskAccessStatus::granted, ui::AppServices::simulatedScanStep));
  hub.setProjectSpaceScanner(std::make_shared<simulated::SimulatedProjectSpaceScanner>(now));
  hub.setHomebrewSource(
      std::make_shared<projects::SimulatedHomebrewServices>(now, std::string(simulated::SimulatedNames::home)));
  hub.setSoftwareSource(std::make_shared<simulated::SimulatedInstalledSoftware>());
  hub.setDevDeviceSource(std::make_shared<projects::SimulatedDevDevices>(now));
  hub.setDevToolSource(std::make_shared<projects::SimulatedDevTools>(now));
  hub.setOpenPortSource(std::make_shared<projects::SimulatedOpenPorts>());
  hub.setLocalDatabaseSource(std::make_shared<simulated::SimulatedLocalDatabases>(now));
  hub.setProjectGlanceSource(std::make_shared<simulated::SimulatedProjectGlance>(now));
  hub.setRemoteSessionSource(std::make_shared<simulated::SimulatedRemoteSessions>(now));
  hub.setSignatureSource(std::make_shared<projects::SimulatedCodeSignatures>());
  hub.setSecuritySource(std::make_shared<simulated::SimulatedSecurity>());
  hub.setDeskSource(std::make_shared<simulated::SimulatedDesk>());
  hub.setMacReportSource(std::make_shared<simulated::SimulatedMacReports>());

  hub.models().networkDetails().useSource(std::make_shared<simulated::SimulatedNetworkDetails>());
  hub.models().networkInterfaces().useSource(std::make_shared<simulated::SimulatedNetworkInterfaces>());
  hub.models().wifiChannels().useSource(std::make_shared<simulated::SimulatedWiFiScan>());
  hub.models().profiles().useSource(std::make_shared<simulated::SimulatedProfiles>());
  hub.models().unlocks().useSource(std::make_shared<simulated::SimulatedUnlocks>());
  hub.models().notifications().useSource(std::make_shared<simulated::SimulatedNotificationLog>());
  hub.models().photosLibrary().useSource(std::make_shared<simulated::SimulatedPhotosLibrary>());
  hub.models().mountedDrives().useSource(std::make_shared<simulated::SimulatedMountedDrives>(), false);

  // The hub takes a project source and a terminator. Here one object fills both roles, so listing
  // servers and ending them work on the same simulated state.
  auto devServers = std::make_shared<simulated::SimulatedDevServers>(now);
  hub.useProjects(devServers, devServers);
  // The same holds for containers: one object is the source, the controller and the terminator,
  // where the live set uses three separate ones.
  auto containers = std::make_shared<docker::SimulatedContainerSource>(
      docker::SimulatedContainerSource::demoContainers(), docker::DockerEngine::Kind::dockerDesktop);
  hub.useContainers(containers, containers, containers);
  auto startupItems = std::make_shared<startup::SimulatedStartupSource>();
  hub.models().startup().use(startupItems, startupItems);
  hub.models().agents().useSource(std::make_shared<simulated::SimulatedAgentSource>());
}

}  // namespace

// Gives a hub that can be used before any sampling pipeline exists: snapshots, history, alerts and
// projects are simulated, while the alert settings come from the stored preferences. Nothing is
// started here; attach() replaces the stores and the snapshot source and then starts the metrics.
std::unique_ptr<ui::AppServices> HubSources::makeHub(core::Preferences& defaults,
                                                     std::function<void(const core::AlertSettings&)> settingsChanged) {
  auto placeholder =
      std::make_shared<simulated::SimulatedSnapshotSource>(simulated::SimulatedSnapshotSource::demonstrationSeed, true);
  auto metrics = std::make_shared<ui::LiveMetrics>(placeholder, true);
  auto devServers = std::make_shared<simulated::SimulatedDevServers>(hubNow());
  return std::make_unique<ui::AppServices>(std::move(metrics), std::make_shared<simulated::SimulatedHistoryStore>(),
                                           std::make_shared<simulated::SimulatedAlertStateStore>(),
                                           core::readStoredAlertSettings(defaults), devServers, devServers,
                                           std::move(settingsChanged), defaults);
}

// The two sets differ in which members they fill. The simulated one sets audio and leaves
// installedVersions empty; the live one does the reverse. Readers must therefore test these
// members before use, as checkFeeds does with installedVersions.
ui::AppServices::OnDemandSources HubSources::onDemand(bool simulated) {
  ui::AppServices::OnDemandSources sources;
  if (simulated) {
    const core::Date now = hubNow();
    sources.audio = std::make_shared<simulated::SimulatedAudioSource>();
    sources.processDetails = std::make_shared<projects::SimulatedProcessDetailsSource>(
        now, projects::SimulatedProcessDetailsSource::CatalogPIDs{});
    sources.processArguments = std::make_shared<simulated::SimulatedProcessArguments>();
    sources.driveHealth = std::make_shared<simulated::SimulatedDriveHealth>();
    sources.sleepBlockers = std::make_shared<simulated::SimulatedSleepBlockers>();
    sources.crashReports = std::make_shared<simulated::SimulatedCrashReports>();
    sources.softwareUpdates = std::make_shared<simulated::SimulatedSoftwareUpdates>();
    return sources;
  }
  sources.processDetails = hubSharedProcessDetails();
  sources.processArguments = std::make_shared<projects::LiveProcessArguments>();
  sources.driveHealth = std::make_shared<sensors::LiveDriveHealth>();
  sources.sleepBlockers = std::make_shared<grouping::LiveSleepBlockers>();
  sources.crashReports = std::make_shared<sampling::LiveCrashReports>();
  sources.softwareUpdates = std::make_shared<sampling::LiveSoftwareUpdates>();
  // Stores a function that makes the lookup, not the lookup itself, so nothing is looked up while
  // the sources are being put together.
  sources.installedVersions = [] { return ui::CrashFilter::systemLookup(); };
  return sources;
}

// The on-demand sources are assigned first because the live installation reads driveHealth from
// them. The projects argument matters only in live mode; the simulated set brings its own dev
// servers and ignores it.
void HubSources::install(ui::AppServices& hub, bool simulated, std::shared_ptr<projects::ProjectMonitor> projects) {
  hub.sources() = onDemand(simulated);
  if (simulated)
    installSimulatedHubSources(hub);
  else
    installLiveHubSources(hub, std::move(projects));
}

void HubSources::attach(ui::AppServices& hub, SamplingPipeline& pipeline, bool simulated,
                        std::shared_ptr<projects::ProjectMonitor> projects) {
  // The pipeline's store fills both roles, history and alert log, in place of the two simulated
  // stores from makeHub.
  hub.replaceStores(pipeline.store(), pipeline.store());
  hub.metrics().setSource(pipeline.source(), simulated);
  // Started only after setSource, so the metrics begin on the pipeline's source and not on the
  // simulated one from makeHub.
  hub.metrics().start();
  install(hub, simulated, std::move(projects));
}

// Plays a fixed number of simulated ticks into an app history, wraps that in a thirty-day history
// and adds sample alerts to the given log, which must not be null. The hub ends up reading both.
void HubSources::fillDemonstrationHistory(ui::AppServices& hub, const std::shared_ptr<core::AlertStateStore>& alertLog,
                                          bool withLiveModel) {
  // Always a computer with a battery: the screenshots show its figures.
  simulated::SimulatedSnapshotSource source(simulated::SimulatedSnapshotSource::demonstrationSeed, true);
  auto apps = std::make_shared<simulated::SimulatedHistoryStore>();
  std::vector<core::SharedSnapshot> snapshots;
  snapshots.reserve(demonstrationSnapshots);
  for (int i = 0; i < demonstrationSnapshots; ++i) {
    // Each tick is made once and then shared: the app history records it, and the vector keeps it
    // for the live model, so both describe the same run.
    auto snapshot = std::make_shared<const core::Snapshot>(source.tick());
    (void)apps->record(*snapshot);
    snapshots.push_back(std::move(snapshot));
  }
  // Without this flag the live metrics stay as they were and only the stored history and the
  // alerts change.
  if (withLiveModel) hub.metrics().ingest(snapshots);
  const core::Date now = hubNow();
  hub.replaceStores(std::make_shared<simulated::SimulatedThirtyDayHistory>(apps, now), alertLog);
  // The samples are written before the reload below, which would otherwise miss them. They use the
  // same moment as the thirty-day history, so both line up; a failed write is ignored.
  for (const auto& alert : simulated::SimulatedAlerts::samples(now)) (void)alertLog->recordAlert(alert);
  hub.reloadRecentAlerts();
}

// Returns a function that may outlive the hub. It holds a QPointer, which turns null when the hub
// is destroyed, and an alert that arrives after that is dropped.
std::function<void(core::Alert)> HubSources::alertForwarder(ui::AppServices& hub) {
  QPointer<ui::AppServices> target(&hub);
  return [target](core::Alert alert) {
    // Queued on the application, not on the hub: the hub may be going away
    // on its own thread while the alert is on its way.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [target, alert = std::move(alert)]() mutable {
          // Tested on delivery rather than when the alert is sent, since the hub may disappear in
          // between. This relies on the hub living on the application's thread, so that it cannot
          // be destroyed between the test and the call.
          if (target) target->addRecentAlert(std::move(alert));
        },
        Qt::QueuedConnection);
  };
}

// The three feeds share one flag. update() touches the model directly and so belongs on the hub's
// thread; observe() and takeRecent() post their work there and may be called from other threads.
HubSources::HotspotFeeds HubSources::hotspotFeeds(ui::AppServices& hub, std::chrono::milliseconds answerWithin) {
  QPointer<ui::AppServices> target(&hub);
  // Mirrors the model's own flag for the other threads, so a machine off
  // any metered path copies no snapshot and never waits for the hub.
  auto metered = std::make_shared<std::atomic<bool>>(hub.models().hotspot().isExpensive());
  HotspotFeeds feeds;
  feeds.update = [target, metered](bool isExpensive, bool isConstrained, core::Date at) {
    if (!target) return;
    target->models().hotspot().update(isExpensive, isConstrained, at);
    // Takes the model's own state after the update, not the isExpensive argument, so the flag
    // follows whatever the model decided.
    metered->store(target->models().hotspot().isExpensive());
  };
  feeds.observe = [target, metered](const core::Snapshot& snapshot) {
    if (!metered->load()) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [target, snapshot] {
          if (target) target->models().hotspot().observe(snapshot);
        },
        Qt::QueuedConnection);
  };
  // Must not be called on the application's thread: the queued call could not run while this one
  // waits, so the wait would last the full answerWithin and return nothing.
  feeds.takeRecent = [target, metered, answerWithin]() -> std::vector<core::HotspotSession::Usage> {
    if (!metered->load()) return {};
    // Held by a shared pointer because the queued call may run after the wait has timed out; it
    // then sets a value nobody reads, instead of writing to a promise that is gone.
    auto answer = std::make_shared<std::promise<std::vector<core::HotspotSession::Usage>>>();
    auto future = answer->get_future();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [target, answer] {
          answer->set_value(target ? target->models().hotspot().takeRecent()
                                   : std::vector<core::HotspotSession::Usage>{});
        },
        Qt::QueuedConnection);
    if (future.wait_for(answerWithin) != std::future_status::ready) return {};
    return future.get();
  };
  return feeds;
}

namespace {

// Asks the hub's thread and waits for the answer at most `within`; the
// fallback when the hub is gone or does not answer in time. `ask` answers
// once, at once or later on the hub's thread.
template <typename T>
T hubAnswer(QPointer<ui::AppServices> target, std::chrono::milliseconds within, T fallback,
            std::function<void(ui::AppServices&, std::function<void(T)>)> ask) {
  // The result slot shared by the waiting thread and the hub's thread. A promise accepts one value
  // and throws on a second, so the atomic flag lets the first answer through and drops later ones.
  struct Answer {
    std::promise<T> promise;
    std::atomic<bool> given{false};
    void give(T value) {
      if (!given.exchange(true)) promise.set_value(std::move(value));
    }
  };
  // Either side may finish last. If the wait ends at its limit and the answer comes a moment
  // later, the queued call still owns a valid promise to write to.
  auto answer = std::make_shared<Answer>();
  auto future = answer->promise.get_future();
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [target, answer, fallback, ask = std::move(ask)] {
        // A hub that is already gone answers with the fallback at once, so the caller need not sit
        // out the whole wait.
        if (!target) return answer->give(fallback);
        // The callback owns a share of the answer, so ask may keep it and call it after returning,
        // as the refreshes in checkFeeds do.
        ask(*target, [answer](T value) { answer->give(std::move(value)); });
      },
      Qt::QueuedConnection);
  // Blocks the calling thread, so it must not be the application's own: the queued question could
  // not run there and each call would end in the fallback after the full wait.
  if (future.wait_for(within) != std::future_status::ready) return fallback;
  return future.get();
}

}  // namespace

// Returns a function that fills in the sources of the system checks. Wiring them asks the hub
// nothing; each question is put when a check calls its source. The fallbacks read as nothing to
// report: no snapshot, not kept awake, no names, no crashes.
HubSources::CheckFeeds HubSources::checkFeeds(ui::AppServices& hub, std::chrono::milliseconds answerWithin) {
  QPointer<ui::AppServices> target(&hub);
  return [target, answerWithin](SystemCheckSources& sources, std::shared_ptr<core::DailyHistoryStore> store) {
    sources.latestSnapshot = [target, answerWithin] {
      return hubAnswer<core::SharedSnapshot>(target, answerWithin, nullptr,
                                             [](ui::AppServices& hub, std::function<void(core::SharedSnapshot)> give) {
                                               give(hub.metrics().snapshot());
                                             });
    };
    sources.stayAwakeWasOn = [target, answerWithin](core::Date from, core::Date to, core::Date now) {
      return hubAnswer<bool>(target, answerWithin, false,
                             [from, to, now](ui::AppServices& hub, std::function<void(bool)> give) {
                               give(hub.models().keepAwake().wasOn(from, to, now));
                             });
    };
    // The source is taken on the hub's thread and asked on the checks' own:
    // it blocks until answered.
    sources.sleepBlockers = [target, answerWithin] {
      using Source = std::shared_ptr<core::SleepBlockerSource>;
      // The local shared pointer keeps the source alive during the blocking read, even if the hub
      // is given other sources meanwhile.
      const auto source =
          hubAnswer<Source>(target, answerWithin, nullptr, [](ui::AppServices& hub, std::function<void(Source)> give) {
            give(hub.sources().sleepBlockers);
          });
      std::vector<std::string> names;
      if (source)
        for (const auto& blocker : source->blockers()) names.push_back(blocker.app.name);
      return names;
    };
    // The hub's crash reports of either mode, read and counted on the
    // checks' thread; the demonstration keeps every report.
    sources.crashCounts = [target, answerWithin](core::Date since) {
      // Both readers are fetched in one question, so they belong to the same installed set and
      // cost one wait instead of two.
      struct Readers {
        std::shared_ptr<core::CrashReportSource> reports;
        std::function<ui::CrashFilter::VersionLookup()> versions;
      };
      const auto readers =
          hubAnswer<Readers>(target, answerWithin, Readers{}, [](ui::AppServices& hub, std::function<void(Readers)> give) {
            give({hub.sources().crashReports, hub.sources().installedVersions});
          });
      if (!readers.reports) return alerts::CrashCounts{};
      AlertInputBuilders::AppLookup installed;
      // Stays empty when the hub has no version lookup, as with the simulated set.
      if (readers.versions) installed = ui::CrashFilter::lazy(readers.versions);
      const auto folders = platform::dataFoldersFromEnvironment();
      // Resolves an app id to the path of its desktop file, or to nothing when none is found. The
      // folders are read from the environment once per count and copied into the lookup.
      const AlertInputBuilders::AppLookup desktopFile = [folders](const std::string& id) -> std::optional<std::string> {
        if (auto file = platform::findDesktopFile(id, folders)) return file->string();
        return std::nullopt;
      };
      return AlertInputBuilders::crashCounts(readers.reports->reports(since), installed, desktopFile);
    };
    // Asks the hub up to twice, with a look at the store in between on the calling thread. With
    // answerWithin at 500 ms, the two waits alone can add up to a second.
    sources.unusual = [target, answerWithin, store](core::Date now) {
      using Found = std::vector<core::UnusualUsage>;
      const auto ruleOn = hubAnswer<bool>(target, answerWithin, false,
                                          [](ui::AppServices& hub, std::function<void(bool)> give) {
                                            give(hub.alertSettings().settings(core::AlertRule::outOfTheOrdinary).isEnabled);
                                          });
      // Leaves before the costlier refresh when the rule is off, there is no store, or today has
      // too little recorded. The null test has to come before the store is dereferenced.
      if (!ruleOn || !store || !AlertInputBuilders::recordedEnoughToday(*store, now, core::LocalCalendar::current()))
        return Found{};
      return hubAnswer<Found>(target, answerWithin, Found{},
                              [now](ui::AppServices& hub, std::function<void(Found)> give) {
                                // The refresh reports back later, when the hub reference may no
                                // longer be valid, so the callback goes through its own QPointer
                                // and answers with an empty list if the hub is gone.
                                QPointer<ui::AppServices> self(&hub);
                                hub.models().unusual().refresh(hub.pageServices(), now, [self, give] {
                                  give(self ? self->models().unusual().found() : Found{});
                                });
                              });
    };
    sources.urgentSoftware = [target, answerWithin](core::Date now) {
      using Urgent = std::vector<alerts::SoftwareAttention>;
      return hubAnswer<Urgent>(target, answerWithin, Urgent{},
                               [now](ui::AppServices& hub, std::function<void(Urgent)> give) {
                                 QPointer<ui::AppServices> self(&hub);
                                 // As with the unusual usage, the answer is given from the refresh
                                 // callback. The selection of urgent items also happens there, on
                                 // the hub's side, before the result crosses to the waiting
                                 // thread.
                                 hub.models().software().refresh(false, now, [self, give, now] {
                                   give(self ? AlertInputBuilders::urgentSoftware(
                                                   self->models().software().needingAttention(now))
                                             : Urgent{});
                                 });
                               });
    };
  };
}

std::function<void(const core::Snapshot&)> HubSources::recordingFeed(ui::AppServices& hub) {
  QPointer<ui::AppServices> target(&hub);
  // Mirrors whether a recording runs, for the loop's thread. A snapshot
  // posted just as a recording ends finds the model idle and is dropped
  // there; one that arrives as it begins waits for the next.
  auto recording = std::make_shared<std::atomic<bool>>(hub.models().recording().isRecording());
  // The model is both sender and context, so the connection ends with it. The flag is refreshed at
  // each change, and its first value was read above in case a recording was already running.
  QObject::connect(&hub.models().recording(), &ui::RecordingModel::changed, &hub.models().recording(),
                   [target, recording] { recording->store(target && target->models().recording().isRecording()); });
  return [target, recording](const core::Snapshot& snapshot) {
    // Without a recording the feed ends at this one atomic read: no snapshot is copied and nothing
    // is posted.
    if (!recording->load()) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [target, snapshot] {
          if (target) target->models().recording().record(snapshot);
        },
        Qt::QueuedConnection);
  };
}

// Passes the time and the store on to the notifications model. The queued call owns a share of the
// store, so it stays alive until the model has been given it, whatever the caller does with its
// own pointer.
std::function<void(core::Date, std::shared_ptr<core::NotificationHistoryStore>)> HubSources::notificationsFeed(
    ui::AppServices& hub) {
  QPointer<ui::AppServices> target(&hub);
  return [target](core::Date at, std::shared_ptr<core::NotificationHistoryStore> store) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [target, at, store = std::move(store)]() mutable {
          if (target) target->models().notifications().observe(at, std::move(store));
        },
        Qt::QueuedConnection);
  };
}

// Translates the history's notices into the state that the health model shows. Two kinds carry the
// path of a kept copy, one carries a reason, and the others only change the recording state.
std::function<void(const history::HistoryNotice&)> HubSources::historyNoticeFeed(ui::AppServices& hub) {
  QPointer<ui::AppServices> target(&hub);
  return [target](const history::HistoryNotice& notice) {
    // The notice is copied into the queued call, because the caller's reference may be gone by the
    // time it runs.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [target, notice] {
          if (!target) return;
          auto& health = target->models().historyHealth();
          using Kind = history::HistoryNotice::Kind;
          // There is no default case, so a new kind of notice changes nothing in the model until
          // it is given a case here.
          switch (notice.kind) {
            case Kind::damaged:
              health.setDamaged(notice.keptCopy.string());
              break;
            case Kind::newerVersion:
              health.setNewerVersion(notice.keptCopy.string());
              break;
            case Kind::diskFull:
              health.setRecording(ui::HistoryHealthModel::Recording::full);
              break;
            case Kind::resumed:
              health.setRecording(ui::HistoryHealthModel::Recording::resumed);
              break;
            case Kind::unavailable:
              health.setRecording(ui::HistoryHealthModel::Recording::unavailable, notice.reason);
              break;
            case Kind::reopened:
              health.setRecording(ui::HistoryHealthModel::Recording::reopened);
              break;
            case Kind::keepsGettingDamaged:
              health.setRecording(ui::HistoryHealthModel::Recording::stopped);
              break;
          }
        },
        Qt::QueuedConnection);
  };
}

}  // namespace ombrelith::app
