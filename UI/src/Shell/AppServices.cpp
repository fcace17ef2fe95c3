/*
 * Builds the shared hub of the interface over simulated sources and the stores and terminators the
 * caller hands in, then lets callers exchange these parts one by one. A switched page source is
 * stored in the hub first, then announced, then passed to the page models. Slow reads go through a
 * runner, by default onto a thread pool, and post their answer back to the interface thread, where
 * the hub's fields change. A load number keeps an outdated alert list from replacing a newer one.
 * Ending processes and containers goes through one router, rebuilt when either side is exchanged.
 */
#include "UI/Shell/AppServices.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>
#include <array>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Log.h"
#include "Docker/SimulatedContainerSource.h"
#include "Projects/CodeSignatures.h"
#include "Projects/DevDevices.h"
#include "Projects/DevTools.h"
#include "Projects/HomebrewServices.h"
#include "Projects/OpenPorts.h"
#include "Projects/SimulatedProcessDetails.h"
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
#include "Storage/SimulatedStorage.h"
#include "UI/Foundation/IconCache.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shared/WhatsNew/WhatsNewModel.h"
#include "UI/Shell/PageFactoryReports.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {

namespace {

// Container targets to the container terminator, every other target to the
// process terminator; owns both, so a run that started with them keeps them
// alive after the hub switched to new ones.
class OwningTerminationRouter final : public docker::ContainerTerminator {
 public:
  // Neither pointer may be null: both are dereferenced here to build the route.
  OwningTerminationRouter(std::shared_ptr<docker::ContainerTerminator> containers,
                          std::shared_ptr<core::ProcessTerminator> everythingElse)
      : containers_(std::move(containers)),
        everythingElse_(std::move(everythingElse)),
        route_(*containers_, *everythingElse_) {}

  std::expected<core::TerminationResult, docker::DockerError> terminate(
      const core::ConfirmedTermination& request) override {
    return route_.terminate(request);
  }
  std::expected<core::TerminationResult, docker::DockerError> terminateListed(
      const core::ConfirmedTermination& request, const core::ListedStarts& listed) override {
    return route_.terminateListed(request, listed);
  }

 private:
  std::shared_ptr<docker::ContainerTerminator> containers_;
  std::shared_ptr<core::ProcessTerminator> everythingElse_;
  // Declared after the two pointers on purpose: members are built in declaration order and
  // destroyed in reverse, so the route is built from filled pointers and is gone before either
  // terminator is released.
  docker::ContainerRoutingTerminator route_;
};

// The work runs on a pool thread and must not touch the hub's fields there. The reads below take
// their source as a shared pointer beforehand and return through backOnInterfaceThread.
void poolRunner(std::function<void()> work) { AppServices::readPool().start(std::move(work)); }
void poolFirstRunner(std::function<void()> work) { AppServices::firstReadPool().start(std::move(work)); }

// Hands work back to the interface thread; it runs only while the hub lives.
template <class Work>
void backOnInterfaceThread(QPointer<AppServices> hub, Work work) {
  // Posted to the application object because the hub may be gone by the time a worker finishes.
  // The pointer is tested on the interface thread, so a hub destroyed on that thread can't vanish
  // between the test and the call. The queued connection also means the work waits for the event
  // loop, even when a runner ran the read directly in the caller.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [hub, work = std::move(work)]() mutable {
        if (hub) work(*hub);
      },
      Qt::QueuedConnection);
}

std::shared_ptr<storage::StorageScanning> makeSimulatedScanner() {
  return simulated::makeSimulatedStorageScanner(storage::FullDiskAccessStatus::granted, AppServices::simulatedScanStep);
}

// The pids the simulated process details give the browser and the terminal,
// as the simulated app catalogue hands them out.
projects::SimulatedProcessDetailsSource::CatalogPIDs simulatedCatalogPIDs() {
  projects::SimulatedProcessDetailsSource::CatalogPIDs pids;
  pids.browser = simulated::SimulatedCatalog::pids(simulated::SimulatedNames::browser.id);
  const auto terminal = simulated::SimulatedCatalog::pids(simulated::SimulatedNames::terminal.id);
  // The browser takes the whole pid list, the terminal just its first one. With an empty list the
  // terminal keeps its default, as front() on an empty vector is undefined.
  if (!terminal.empty()) pids.terminal = terminal.front();
  return pids;
}

}  // namespace

// The simulated container source is also the first container terminator, so the containers the
// models list and the ones a termination ends are the same set. The metrics and the project
// terminator must not be null, because the page services and the router take them by dereference.
AppServices::AppServices(std::shared_ptr<LiveMetrics> metrics, std::shared_ptr<core::HistoryStore> history,
                         std::shared_ptr<core::AlertStateStore> alertLog, core::AlertSettings alertSettings,
                         std::shared_ptr<core::ProjectSource> projectSource,
                         std::shared_ptr<core::ProcessTerminator> projectTerminator,
                         std::function<void(const core::AlertSettings&)> onAlertSettingsChange,
                         core::Preferences& defaults, QObject* parent)
    : QObject(parent),
      metrics_(std::move(metrics)),
      navigation_(std::make_unique<AppNavigation>()),
      macReportSource_(std::make_shared<simulated::SimulatedMacReports>()),
      storageScanner_(makeSimulatedScanner()),
      projectSpaceScanner_(std::make_shared<simulated::SimulatedProjectSpaceScanner>(core::ReferenceClock::now())),
      softwareSource_(std::make_shared<simulated::SimulatedInstalledSoftware>()),
      notificationPermissionSource_(
          std::make_shared<simulated::SimulatedNotificationPermission>(core::NotificationPermission::allowed)),
      launchedAt_(core::ReferenceClock::now()),
      defaults_(defaults),
      simulatedContainers_(std::make_shared<docker::SimulatedContainerSource>(
          docker::SimulatedContainerSource::demoContainers(), docker::DockerEngine::Kind::dockerDesktop)),
      projectTerminator_(std::move(projectTerminator)),
      containerTerminator_(simulatedContainers_),
      confirmedAction_(std::make_shared<OwningTerminationRouter>(containerTerminator_, projectTerminator_)),
      history_(std::move(history)),
      alertLog_(std::move(alertLog)),
      alertSettings_(std::move(alertSettings)),
      onAlertSettingsChange_(std::move(onAlertSettingsChange)),
      runner_(poolRunner),
      firstRunner_(poolFirstRunner),
      signalsAnyProcess_(::geteuid() == 0) {
  // The sources that take a time and the page models below share this one instant, so ages and
  // dates in the simulated data agree with each other.
  const core::Date now = core::ReferenceClock::now();
  // Filled before the models and page services are built, since those receive the hub and sources_
  // during this constructor.
  sources_.audio = std::make_shared<simulated::SimulatedAudioSource>();
  sources_.processDetails = std::make_shared<projects::SimulatedProcessDetailsSource>(now, simulatedCatalogPIDs());
  sources_.driveHealth = std::make_shared<simulated::SimulatedDriveHealth>();
  sources_.processArguments = std::make_shared<simulated::SimulatedProcessArguments>();
  sources_.sleepBlockers = std::make_shared<simulated::SimulatedSleepBlockers>();
  sources_.crashReports = std::make_shared<simulated::SimulatedCrashReports>();
  sources_.softwareUpdates = std::make_shared<simulated::SimulatedSoftwareUpdates>();

  // At first each switchable source and its model hold separate stand-ins
  // of the same values; a switch later builds the model over the new source.
  homebrewSource_ =
      std::make_shared<projects::SimulatedHomebrewServices>(now, std::string(simulated::SimulatedNames::home));
  devDeviceSource_ = std::make_shared<projects::SimulatedDevDevices>(now);
  devToolSource_ = std::make_shared<projects::SimulatedDevTools>(now);
  localDatabaseSource_ = std::make_shared<simulated::SimulatedLocalDatabases>(now);
  projectGlanceSource_ = std::make_shared<simulated::SimulatedProjectGlance>(now);
  remoteSessionSource_ = std::make_shared<simulated::SimulatedRemoteSessions>(now);
  openPortSource_ = std::make_shared<projects::SimulatedOpenPorts>();
  signatureSource_ = std::make_shared<projects::SimulatedCodeSignatures>();
  securitySource_ = std::make_shared<simulated::SimulatedSecurity>();
  deskSource_ = std::make_shared<simulated::SimulatedDesk>();

  // One timeout clears the toast, then the timer rests until showToast starts it again.
  toastTimer_.setSingleShot(true);
  toastTimer_.setInterval(toastDuration);
  connect(&toastTimer_, &QTimer::timeout, this, [this] { setToast(std::nullopt); });

  // Comes after the sources above are set: the models get the hub itself and may read any of them
  // while they are built.
  models_ = std::make_unique<PageModels>(*this, metrics_, std::move(projectSource), simulatedContainers_, now);
  // History and alert log are passed as functions that return the hub's current member, so a page
  // asking after replaceStores gets the new store. The model hooks come from models_, which
  // therefore has to exist first.
  pageServices_ = std::make_unique<PageServices>(PageServices::Hooks{
      .navigation = *navigation_,
      .runner = runner_,
      .firstRunner = firstRunner_,
      .showToast = [this](const std::string& text) { showToast(text); },
      .history = [this]() -> const std::shared_ptr<core::HistoryStore>& { return history_; },
      .historyGeneration = [this] { return historyGeneration_; },
      .alertLog = [this]() -> const std::shared_ptr<core::AlertStateStore>& { return alertLog_; },
      .sources = sources_,
      .compare = models_->compare(),
      .nextMac = models_->nextMac(),
      .metrics = *metrics_,
      .builds = models_->builds(),
      .notifications = models_->notifications(),
      .updates = models_->updates(),
      .compareMacs = models_->compareMacs(),
      .historyHealth = models_->historyHealth(),
      .saveUsageReport = [this](core::UsageReport::Period period) { ui::saveUsageReport(period, *this); },
  });
  connect(this, &AppServices::historyGenerationChanged, pageServices_.get(), &PageServices::historyGenerationChanged);
  // Second step of a mutual dependency: the page services needed the first models, and what is
  // built here needs the finished page services.
  models_->buildOverPageServices();
}

// Defined where PageModels, PageServices and AppNavigation are complete types, which deleting them
// through their unique_ptr members requires.
AppServices::~AppServices() = default;

std::unique_ptr<AppServices> AppServices::preview(core::Preferences& defaults) {
  // One set of dev servers lists the Projects page and ends what it stops.
  auto devServers = std::make_shared<simulated::SimulatedDevServers>(core::ReferenceClock::now());
  auto snapshots =
      std::make_shared<simulated::SimulatedSnapshotSource>(simulated::SimulatedSnapshotSource::demonstrationSeed, true);
  auto metrics = std::make_shared<LiveMetrics>(snapshots, true);
  metrics->setVisible(true, LiveMetrics::Surface::mainWindow);
  metrics->start();
  // The dev servers go in twice, as project source and as terminator. The empty callback means
  // that changed alert settings stay within the preview's hub.
  auto hub = std::make_unique<AppServices>(
      metrics, std::make_shared<simulated::SimulatedHistoryStore>(),
      std::make_shared<simulated::SimulatedAlertStateStore>(), core::AlertSettings::defaults(), devServers, devServers,
      [](const core::AlertSettings&) {}, defaults);
  // A preview has none of the app's controls: its stand-ins, chosen here.
  hub->setControls(previewControls());
  return hub;
}

// The pool is created on the first call, which the language makes thread-safe for a local static,
// and is shared by all hubs of the process.
QThreadPool& AppServices::readPool() {
  // Destroyed at exit after waiting for what still runs on it.
  static QThreadPool pool;
  return pool;
}

QThreadPool& AppServices::firstReadPool() {
  // Threads of their own, so the reads put first never wait for a long read
  // already running on the read pool (a year of data used); the history
  // store reads on several connections at once.
  static QThreadPool pool;
  return pool;
}

// Blocks the calling thread without a time limit, so it must not be called from a task on one of
// these pools, which would wait for itself. Answers already posted to the interface thread are not
// waited for: they still need the event loop to run before they show in the hub.
void AppServices::waitForBackgroundWork() {
  // A task on one pool may queue another on the next: wait until all are idle at once.
  const std::array<QThreadPool*, 3> pools{&firstReadPool(), &readPool(), QThreadPool::globalInstance()};
  const auto busy = [&pools] {
    return std::any_of(pools.begin(), pools.end(), [](QThreadPool* pool) { return pool->activeThreadCount() > 0; });
  };
  do {
    // Example: the read pool is found idle, then a task on the global pool queues a new read. The
    // global wait ends, busy() sees one active thread on the read pool, and the round starts
    // again.
    for (auto* pool : pools) pool->waitForDone();
  } while (busy());
}

// Puts one runner in both places, so afterwards the reads put first no longer have threads of
// their own unless the given runner provides them. A runner that calls its work directly makes the
// reads happen inside the calling method.
void AppServices::setRunner(Runner runner) {
  runner_ = runner;
  firstRunner_ = runner;
  models_->setRunner(runner);
  // The last use, so it may move; the lines above need copies because the function is still wanted
  // here.
  confirmedAction_.setRunner(std::move(runner));
}

// Has to follow a change of either terminator member: the router holds its own copies of both
// pointers and would go on using the old one. A new router is made instead of altering the current
// one, which a running termination may still be using.
void AppServices::rebuildTerminator() {
  confirmedAction_.replaceTerminator(
      std::make_shared<OwningTerminationRouter>(containerTerminator_, projectTerminator_));
}

// Source and terminator change in one call so that the projects listed and the object that ends
// them belong together. The container side carries over unchanged into the new router.
void AppServices::useProjects(std::shared_ptr<core::ProjectSource> source,
                              std::shared_ptr<core::ProcessTerminator> terminator) {
  models_->useProjects(std::move(source));
  projectTerminator_ = std::move(terminator);
  rebuildTerminator();
}

// The counterpart for containers: the project terminator carries over. The restarter goes to the
// models alone, while the hub keeps the terminator for its router.
void AppServices::useContainers(std::shared_ptr<docker::ContainerSource> source,
                                std::shared_ptr<docker::ContainerRestarter> restarter,
                                std::shared_ptr<docker::ContainerTerminator> terminator) {
  models_->useContainers(std::move(source), std::move(restarter));
  containerTerminator_ = std::move(terminator);
  rebuildTerminator();
}

// The member changes before the signal, so a slot that reads the hub already finds the new
// scanner. The models are told afterwards, and the pointer's type tells them which source was
// switched.
void AppServices::setStorageScanner(std::shared_ptr<storage::StorageScanning> scanner) {
  storageScanner_ = std::move(scanner);
  emit sourcesChanged();
  models_->sourceSwitched(storageScanner_);
  // Icons of the old scanner's files may not stand for the new one's.
  IconCache::shared().removeAll();
}

// Keeps the order used for the storage scanner: member, signal, models.
void AppServices::setProjectSpaceScanner(std::shared_ptr<storage::ProjectSpaceScanning> scanner) {
  projectSpaceScanner_ = std::move(scanner);
  emit sourcesChanged();
  models_->sourceSwitched(projectSpaceScanner_);
}

void AppServices::setSoftwareSource(std::shared_ptr<core::InstalledSoftwareSource> source) {
  softwareSource_ = std::move(source);
  emit sourcesChanged();
  models_->sourceSwitched(softwareSource_);
}

// Shared body of the ten setters below. The member comes by reference, so the hub's own field is
// new before anyone is told. Both arguments must have the same Source type, which is why the
// setters take a pointer to the interface and not to a concrete source.
template <class Source>
void AppServices::switchSource(std::shared_ptr<Source>& member, std::shared_ptr<Source> source) {
  // Never compared with the old source: setting the same one rebuilds too.
  member = std::move(source);
  emit sourcesChanged();
  models_->sourceSwitched(member);
}

void AppServices::setHomebrewSource(std::shared_ptr<projects::HomebrewServiceSource> value) {
  switchSource(homebrewSource_, std::move(value));
}
void AppServices::setDevDeviceSource(std::shared_ptr<projects::DevDeviceSource> value) {
  switchSource(devDeviceSource_, std::move(value));
}
void AppServices::setDevToolSource(std::shared_ptr<projects::DevToolSource> value) {
  switchSource(devToolSource_, std::move(value));
}
void AppServices::setLocalDatabaseSource(std::shared_ptr<core::LocalDatabaseSource> value) {
  switchSource(localDatabaseSource_, std::move(value));
}
void AppServices::setProjectGlanceSource(std::shared_ptr<core::ProjectGlanceSource> value) {
  switchSource(projectGlanceSource_, std::move(value));
}
void AppServices::setRemoteSessionSource(std::shared_ptr<core::RemoteSessionSource> value) {
  switchSource(remoteSessionSource_, std::move(value));
}
void AppServices::setOpenPortSource(std::shared_ptr<projects::OpenPortSource> value) {
  switchSource(openPortSource_, std::move(value));
}
void AppServices::setSignatureSource(std::shared_ptr<projects::CodeSignatureSource> value) {
  switchSource(signatureSource_, std::move(value));
}
void AppServices::setSecuritySource(std::shared_ptr<core::SecuritySource> value) {
  switchSource(securitySource_, std::move(value));
}
void AppServices::setDeskSource(std::shared_ptr<core::DeskSource> value) {
  switchSource(deskSource_, std::move(value));
}

// Each store is exchanged right before its own signal, so a slot of historyChanged still sees the
// old alert log. The generation rises last, when both stores are new and the old alerts are gone.
// The new log isn't read here: the list stays empty until reloadRecentAlerts or addRecentAlert
// fills it.
void AppServices::replaceStores(std::shared_ptr<core::HistoryStore> history,
                                std::shared_ptr<core::AlertStateStore> alertLog) {
  history_ = std::move(history);
  emit historyChanged();
  alertLog_ = std::move(alertLog);
  emit alertLogChanged();
  ++alertLoad_;  // an answer of the old log no longer applies
  setRecentAlerts({});
  bumpHistoryGeneration();
}

// An equal list sends no signal, so replacing the stores while no alerts are shown causes no
// needless refresh.
void AppServices::setRecentAlerts(std::vector<core::Alert> alerts) {
  if (alerts == recentAlerts_) return;
  recentAlerts_ = std::move(alerts);
  emit recentAlertsChanged();
}

// Reads the log through the runner and applies the result on the interface thread, provided no
// later reload or store change has happened meanwhile. A failed read is logged and counts as an
// empty list, which then replaces the one shown.
void AppServices::reloadRecentAlerts() {
  // Example: this call takes number 4 and a second reload takes 5 before the first answer is back.
  // Answer 4 no longer equals alertLoad_ and is dropped, whichever of the two finishes first.
  const std::uint64_t load = ++alertLoad_;
  // The copied pointer keeps this log alive through the read even if replaceStores exchanges the
  // member meanwhile.
  auto log = alertLog_;
  QPointer<AppServices> self(this);
  runner_([self, log, load] {
    auto answer = log->recentAlerts(recentAlertLimit);
    std::vector<core::Alert> alerts;
    if (answer) {
      alerts = std::move(*answer);
      // Cuts the list here too, so the bound holds whatever number of alerts the log returns.
      if (alerts.size() > static_cast<std::size_t>(recentAlertLimit)) alerts.resize(recentAlertLimit);
    } else {
      core::logger("ui", "services")->warn("Couldn't read the recent alerts: {}", answer.error().describe());
    }
    backOnInterfaceThread(self, [load, alerts = std::move(alerts)](AppServices& hub) mutable {
      if (load == hub.alertLoad_) hub.setRecentAlerts(std::move(alerts));
    });
  });
}

// Inserts at the front and trims at the back, so a full list loses its last entry for the new one.
void AppServices::addRecentAlert(core::Alert alert) {
  // Between reloads the list keeps the same bound a reload gives it: the
  // runaway rule can fire every tick.
  recentAlerts_.insert(recentAlerts_.begin(), std::move(alert));
  if (recentAlerts_.size() > static_cast<std::size_t>(recentAlertLimit)) recentAlerts_.resize(recentAlertLimit);
  emit recentAlertsChanged();
}

// The number rises before the signal, so a listener that asks for the generation gets the new one.
void AppServices::bumpHistoryGeneration() {
  ++historyGeneration_;
  emit historyGenerationChanged();
}

// An empty optional means no toast. This method doesn't touch the timer, so a text set here
// directly gets no display time of its own; showToast does both.
void AppServices::setToast(std::optional<std::string> text) {
  if (text == toast_) return;
  toast_ = std::move(text);
  emit toastChanged();
}

// Showing the same text again sends no signal, because setToast finds it unchanged, but the
// restarted timer still keeps it up for another full duration.
void AppServices::showToast(const std::string& text) {
  setToast(text);
  toastTimer_.start();  // restarts: a newer toast gets its own full time
}

// Equal settings end here, so a listener that writes the same value back can't start a loop.
// Otherwise the signal goes out before the callback, and both see the stored settings.
void AppServices::setAlertSettings(core::AlertSettings settings) {
  if (settings == alertSettings_) return;
  alertSettings_ = std::move(settings);
  emit alertSettingsChanged();
  if (onAlertSettingsChange_) onAlertSettingsChange_(alertSettings_);
}

void AppServices::setAlertsMuted(bool muted, const std::string& appID) {
  // insert reports true when the id was not in the set yet, and erase returns how many it removed,
  // 0 or 1. Muting an app that is already muted thus gives false: the signal below still goes out,
  // but the callback isn't called.
  const bool changed =
      muted ? alertSettings_.mutedAppIDs.insert(appID).second : alertSettings_.mutedAppIDs.erase(appID) > 0;
  emit alertSettingsChanged();
  if (changed && onAlertSettingsChange_) onAlertSettingsChange_(alertSettings_);
}

// Stores the source without asking it: the permission known so far stays until
// refreshNotificationPermission reads the new one.
void AppServices::setNotificationPermissionSource(std::shared_ptr<core::NotificationPermissionSource> source) {
  notificationPermissionSource_ = std::move(source);
}

void AppServices::refreshNotificationPermission() {
  // Copied so the read keeps its source alive if the hub is given another one meanwhile.
  auto source = notificationPermissionSource_;
  QPointer<AppServices> self(this);
  runner_([self, source] {
    const auto permission = source->permission();
    backOnInterfaceThread(self, [permission](AppServices& hub) {
      // Compared here and not in the worker, because the hub's field belongs to the interface
      // thread.
      if (permission == hub.notificationPermission_) return;
      hub.notificationPermission_ = permission;
      emit hub.notificationPermissionChanged();
    });
  });
}

// The cached reports came from the old source, so the next request has to read again.
void AppServices::setMacReportSource(std::shared_ptr<core::MacReportSource> source) {
  macReportSource_ = std::move(source);
  macReportsCache_.reset();
}

// Answers within this call when the cache is fresh or there is no source, otherwise later on the
// interface thread, and not at all if the hub is gone by then. Callers must cope with the answer
// arriving before this method returns.
void AppServices::macReports(double days, core::Date now, std::function<void(std::vector<core::MacReport>)> answer) {
  // A count that is not a number, or absurdly large, still answers at most
  // the 30 days the cache holds.
  const double span = std::isfinite(days) ? std::clamp(days, 0.0, 30.0) : 30.0;
  // Days to seconds: 7 days are 604,800 seconds before now.
  const auto from = now - std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(span * 86'400));
  // All paths below share this filter, so cached and fresh reports are cut the same way. A report
  // exactly at the limit is kept.
  auto filterAndAnswer = [from, answer = std::move(answer)](const std::vector<core::MacReport>& reports) {
    std::vector<core::MacReport> recent;
    for (const auto& report : reports)
      if (report.at >= from) recent.push_back(report);
    answer(std::move(recent));
  };
  // The cache must not be younger than now either: after the clock is set back, its age would be
  // negative and pass the age test for too long.
  if (macReportsCache_ && macReportsCache_->at <= now && now - macReportsCache_->at <= macReportsMaxAge) {
    filterAndAnswer(macReportsCache_->reports);
    return;
  }
  // Without a source the answer is an empty list, and nothing is cached.
  if (!macReportSource_) {
    filterAndAnswer({});
    return;
  }
  auto source = macReportSource_;
  QPointer<AppServices> self(this);
  runner_([self, source, now, filterAndAnswer = std::move(filterAndAnswer)]() mutable {
    // Reads the full span, not just the days asked for: a request for 1 day fills a cache from
    // which a request for 30 days soon after can be answered.
    auto reports = source->reports(now - macReportsSpan);
    backOnInterfaceThread(self, [source, now, reports = std::move(reports),
                                 filterAndAnswer = std::move(filterAndAnswer)](AppServices& hub) mutable {
      // An answer of a source the hub no longer holds is not cached.
      if (source == hub.macReportSource_) hub.macReportsCache_ = MacReportsCache{now, reports};
      // The caller gets its answer even when the source was switched during the read; just the
      // caching is skipped. The cache took a copy, so the reports are still whole here.
      filterAndAnswer(reports);
    });
  });
}

void AppServices::restore(core::Preferences& store, const std::string& currentVersion) {
  restore(store, currentVersion, WhatsNewModel::installedReleasesFolder());
}

// The signal goes out whether or not the restored state differs, after navigation and release
// notes are both in place.
void AppServices::restore(core::Preferences& store, const std::string& currentVersion,
                          const std::filesystem::path& releases) {
  navigation_->restore(store);
  models_->restoreWhatsNew(currentVersion, store, releases);
  emit whatsNewChanged();
}

}  // namespace ombrelith::ui
