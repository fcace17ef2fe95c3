/*
 * Builds live and simulated sampling pipelines and keeps the sources and recorders that outlive
 * them. The constructor fills gaps in the environment with system defaults; make() then assembles
 * the parts, hangs extra steps and checks on them, and publishes the new store in Shared. Snapshot
 * steps, digests and desktop recorders find the current objects there, under one mutex. When a
 * pipeline is destroyed it withdraws its own entries, unless a newer pipeline has replaced them.
 * The remaining methods serve the observers, the network path and the polling of the desktop.
 */
#include "App/AppPipelines.h"

#include <QThreadPool>

#include "App/AlertInputBuilders.h"
#include "App/Pipeline.h"
#include "Core/Foundation/LaunchFlag.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Log.h"
#include "Core/Privacy/SensorRecorder.h"
#include "Core/Rules/StoredDataBudget.h"
#include "Grouping/SnapshotSampler.h"
#include "History/HistoryNoticeTexts.h"
#include "Platform/SystemFacts.h"
#include "Projects/LiveAgentSource.h"
#include "Projects/ProjectMonitor.h"
#include "Recorders/AgentHistoryRecorder.h"
#include "Recorders/BuildRecorder.h"
#include "Recorders/WidgetHookup.h"
#include "Sampling/LiveCrashReports.h"
#include "Sampling/LiveDesk.h"
#include "Sampling/LivePresenting.h"
#include "Sampling/ProcessSampler.h"
#include "Sensors/SensorSampler.h"
#include "Simulated/SimulatedCatalog.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Simulated/SimulatedSystemSources.h"
#include "Startup/LinuxStartupSource.h"

namespace ombrelith::app {

namespace {

// A snapshot step made of a call.
class CallObserver final : public SnapshotObserver {
 public:
  explicit CallObserver(std::function<void(const core::Snapshot&)> call) : call_(std::move(call)) {}
  void observe(const core::Snapshot& snapshot) override { call_(snapshot); }

 private:
  std::function<void(const core::Snapshot&)> call_;
};

std::shared_ptr<SnapshotObserver> pipelineObserver(std::function<void(const core::Snapshot&)> call) {
  return std::make_shared<CallObserver>(std::move(call));
}

// A notice of the history file as a notification, in the texts of the
// History page's banner.
void pipelinePostHistoryNotice(alerts::NotificationDeliverer& notifications, const history::HistoryNotice& notice) {
  const auto message = history::noticeText(notice);
  if (auto posted = notifications.postHistoryNotice(message.title, message.detail); !posted)
    core::logger("app", "model")->error("History notice not posted: {}", posted.error().describe());
}

}  // namespace

// What the pipelines and the quit steps share. The recorders here are used
// from the snapshot loop's thread and from the main thread (at quit), so
// every use holds `mutex`.
struct AppPipelines::Shared {
  std::mutex mutex;
  // Null until a live pipeline is made, and again once a simulated one has replaced it. The
  // digests take null to mean simulated mode.
  std::shared_ptr<history::SQLiteHistoryStore> live;
  std::shared_ptr<history::SQLiteHistoryStore> current;
  std::optional<std::string> frontmost;
  // The last state given to publishStayAwake; the loop publishes it again, so it is kept even when
  // there are no controls.
  bool stayAwake = false;
  std::unique_ptr<readouts::WidgetFeed> feed;
  std::unique_ptr<readouts::ControlPublisher> controls;
  std::unique_ptr<recorders::NetworkRecorder> network;
  std::shared_ptr<recorders::BuildRecorder> builds;    // the live pipeline's
  std::shared_ptr<projects::ProjectMonitor> projects;  // the live pipeline's
  std::shared_ptr<alerts::NotificationDeliverer> notifications;
  std::shared_ptr<core::AgentSource> liveAgents;
  std::shared_ptr<core::AgentSource> simulatedAgents;
  std::shared_ptr<core::CrashReportSource> crashes;
  // Atomic so that it can be read without the mutex. The Today updater runs with the mutex already
  // held, and taking it a second time in its hasBattery source would deadlock.
  std::atomic<bool> hasBattery{false};
};

// One running pipeline and the recorders that live as long as it does.
class AppPipelines::Running final : public RunningPipeline {
 public:
  Running(std::shared_ptr<Shared> shared, std::unique_ptr<SamplingPipeline> pipeline, bool simulated)
      : shared_(std::move(shared)), pipeline_(std::move(pipeline)), simulated_(simulated) {}

  ~Running() override {
    // Destroyed before the lock is taken, because the loop's steps use the same mutex.
    pipeline_.reset();
    std::lock_guard lock(shared_->mutex);
    // Entries are cleared only if they are still this pipeline's. When live store A gives way to
    // live store B, B is already published as A's pipeline goes, so nothing is cleared. When A
    // gives way to a simulated store, live still holds A and is emptied here.
    if (shared_->current == store_) shared_->current = nullptr;
    if (!simulated_ && shared_->live == store_) {
      shared_->live = nullptr;
      if (shared_->builds == builds_) shared_->builds = nullptr;
      if (shared_->network) shared_->network->attach(nullptr);
    }
  }

  void cancel() override { pipeline_->cancel(); }
  void flushStore() override { pipeline_->flushStore(); }
  void setAlertSettings(const core::AlertSettings& settings) override { pipeline_->setAlertSettings(settings); }
  void evaluateSystemRules(const alerts::SystemAlertInputs& inputs, core::Date now) override {
    pipeline_->evaluateSystemRules(inputs, now);
  }

  // Set by make() after construction. The destructor compares them with the entries in Shared to
  // tell its own from a successor's.
  std::shared_ptr<history::SQLiteHistoryStore> store_;
  std::shared_ptr<recorders::BuildRecorder> builds_;

 private:
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<SamplingPipeline> pipeline_;
  const bool simulated_;
};

AppPipelines::AppPipelines(core::Preferences& defaults, Environment environment, Attach attach)
    : defaults_(defaults), shared_(std::make_shared<Shared>()), attach_(std::move(attach)) {
  // One process source for the run: the helper's connection and the switch
  // survive every rebuild of the pipeline.
  auto processes = std::make_shared<sampling::HelperProcessSource>(
      std::make_unique<sampling::ProcessSampler>(), environment.helperEndpoint.value_or(sampling::HelperEndpoint{}));
  auto systemBus =
      environment.systemBus ? std::move(environment.systemBus) : recorders::BusOpener(&platform::Bus::system);
  helper_ = std::make_shared<HelperSwitch>(
      processes, std::make_shared<recorders::HelperRegistration>(systemBus),
      [](std::function<void()> task) { QThreadPool::globalInstance()->start(std::move(task)); });
  if (!environment.liveSource)
    environment.liveSource = [](std::shared_ptr<core::ProcessSource> processes) {
      return grouping::SnapshotSampler::live(std::move(processes));
    };
  if (!environment.historyFile) environment.historyFile = PipelineParts::defaultFile();
  if (!environment.notifications) environment.notifications = alerts::DesktopNotifications::session();
  if (!environment.desktop) environment.desktop = recorders::DesktopActivity::open();
  if (!environment.widgetFeed) environment.widgetFeed = [] { return recorders::openWidgetFeed(); };
  // Just the address is kept, here and in the recorders, so a clock passed in must outlive this
  // object and its pipelines.
  const core::WallClock& clock = environment.clock ? *environment.clock : core::WallClock::system();
  clock_ = &clock;
  watching_ = std::move(environment.watching);
  forwardAlert_ = std::move(environment.forwardAlert);
  observeHotspot_ = std::move(environment.observeHotspot);
  hotspotUsage_ = std::move(environment.hotspotUsage);
  recordActivity_ = std::move(environment.recordActivity);
  sensorActivity_ = std::move(environment.sensorActivity);
  if (!sensorActivity_) sensorActivity_ = [] { return std::make_shared<sampling::LiveSensorActivity>(); };
  observeNotifications_ = std::move(environment.observeNotifications);
  startupItems_ = std::move(environment.startupItems);
  historyNotice_ = std::move(environment.historyNotice);
  hubChecks_ = std::move(environment.hubChecks);
  if (!startupItems_)
    startupItems_ = std::make_shared<startup::LinuxStartupSource>(
        startup::LinuxStartupSource::Folders::standard(), [] { return startup::RunningExecutables::current(); });
  liveSource_ = std::move(environment.liveSource);
  historyFile_ = std::move(environment.historyFile);
  checkTiming_ = std::move(environment.checkTiming);

  // Copied before the next statement moves the environment's pointer into the deliverer.
  notificationService_ = environment.notifications;
  shared_->notifications = std::make_shared<alerts::NotificationDeliverer>(
      std::move(environment.notifications), std::move(environment.notificationAnswered));
  shared_->crashes =
      environment.crashReports ? std::move(environment.crashReports) : std::make_shared<sampling::LiveCrashReports>();
  shared_->feed = environment.widgetFeed();
  // The controls are opened on the feed, so without a feed there are none, and publishStayAwake
  // and controlToken report that.
  if (shared_->feed) shared_->controls = recorders::openControlPublisher(*shared_->feed);
  shared_->network =
      std::make_unique<recorders::NetworkRecorder>([] { return std::optional<core::NetworkDetails::WiFi>(); }, clock);
  shared_->network->makeCurrent();

  desktop_ = std::move(environment.desktop);
  // Time in front and launches are written to the live history only, and
  // time in front only while its preference allows.
  auto weak = std::weak_ptr<Shared>(shared_);
  recorders::HistoryProvider liveHistory = [weak]() -> std::shared_ptr<core::HistoryStore> {
    auto shared = weak.lock();
    if (!shared) return nullptr;
    std::lock_guard lock(shared->mutex);
    // The pointer is copied under the lock, so the caller's store stays alive even if a rebuild
    // replaces it meanwhile.
    return shared->live;
  };
  auto* preferences = &defaults_;
  recorders::HistoryProvider focusHistory = [liveHistory, preferences]() -> std::shared_ptr<core::HistoryStore> {
    // Asked again at each call, so a changed preference counts without a rebuild. An unset one
    // allows recording.
    if (!preferences->boolean(AppModel::recordsTimeInFrontKey).value_or(true)) return nullptr;
    return liveHistory();
  };
  liveHistory_ = liveHistory;
  focus_ = std::make_unique<recorders::FocusRecorder>(*desktop_, focusHistory, clock);
  launches_ =
      std::make_unique<recorders::LaunchRecorder>(liveHistory, recorders::LaunchRecorder::machineUptime(), clock);

  recorders::DigestChecks::Sources digestSources;
  digestSources.isSimulated = [weak] {
    auto shared = weak.lock();
    // With Shared gone there is no live history either, so this answers as simulated mode does.
    if (!shared) return true;
    std::lock_guard lock(shared->mutex);
    return shared->live == nullptr;
  };
  digestSources.history = liveHistory;
  digestSources.alerts = [weak]() -> std::shared_ptr<core::AlertStateStore> {
    auto shared = weak.lock();
    if (!shared) return nullptr;
    std::lock_guard lock(shared->mutex);
    return shared->live;
  };
  // The week's report from the live history; nothing to send without one.
  digestSources.readWeekly = [weak](core::Date weekEnd) -> std::optional<core::WeeklyReport> {
    auto shared = weak.lock();
    if (!shared) return std::nullopt;
    std::shared_ptr<history::SQLiteHistoryStore> history;
    {
      // The lock covers just the copying of the pointer. Loading the report reads history and
      // crash reports, and holding the mutex for that would stall the snapshot steps that need it.
      std::lock_guard lock(shared->mutex);
      history = shared->live;
    }
    if (!history) return std::nullopt;
    core::WeeklyReportLoader::Sources sources;
    sources.crashReports = [crashes = shared->crashes](core::Date since) { return crashes->reports(since); };
    sources.hasBattery = shared->hasBattery.load();
    return core::WeeklyReportLoader::load(*history, sources, weekEnd, core::LocalCalendar::current());
  };
  if (environment.postDigest) {
    digestSources.post = std::move(environment.postDigest);
  } else {
    auto notifications = shared_->notifications;
    digestSources.post = [notifications](const std::string& title, const std::string& body) {
      return notifications->postDigest(title, body);
    };
  }
  digests_ = std::make_unique<recorders::DigestChecks>(defaults_, clock, std::move(digestSources));
}

AppPipelines::~AppPipelines() = default;

AppModel::PipelineFactory AppPipelines::factory() {
  // Captures this, so the AppPipelines must outlive whoever holds the factory.
  return [this](bool simulated) { return make(simulated); };
}

// Collects the parts for one mode, adds the loop steps and checks as extensions, builds the
// pipeline and publishes it in Shared at the end. When called from AppModel::startServices, the
// previous pipeline is cancelled but still exists, and its entries stay in Shared until they are
// replaced here or its destructor clears them.
std::unique_ptr<RunningPipeline> AppPipelines::make(bool simulated) {
  const auto retention = PipelineParts::retentionDays(defaults_);
  SamplingPipeline::Parts parts;
  parts.isSimulated = simulated;
  // The monitor judges by the user's stored rules from its first snapshot,
  // not by the defaults until the next change of a setting.
  parts.settings = core::readStoredAlertSettings(defaults_);
  if (simulated) {
    // "SimulateDesktopMac": the demonstration pretends a computer without a battery.
    const bool desktop = core::launchFlag(defaults_, "SimulateDesktopMac");
    auto source = std::make_shared<simulated::SimulatedSnapshotSource>(
        simulated::SimulatedSnapshotSource::demonstrationSeed, !desktop);
    // Retention measures the simulated snapshots' age on their own timeline.
    parts.store = PipelineParts::openHistory(true, retention, source->timelineClock(), historyFile_);
    parts.source = std::move(source);
  } else {
    parts.source = liveSource_(helper_->source());
    parts.store = PipelineParts::openHistory(false, retention, {}, historyFile_);
  }
  if (!parts.store) {
    core::logger("app", "model")->critical("Couldn't make even an in-memory history");
    // Nothing has been published in Shared yet, so a failed build leaves it as it was. The caller
    // ends up without a pipeline.
    return nullptr;
  }
  auto notifications = shared_->notifications;
  parts.deliverer =
      PipelineParts::holdingDeliverer(notifications, std::make_shared<sampling::LivePresenting>(), defaults_,
                                      [notifications](const std::string& title, const std::string& body) {
                                        return notifications->postHeldSummary(title, body);
                                      });

  // A second owner, because parts is moved into the pipeline below while the steps and checks
  // still need the store.
  auto store = parts.store;
  std::shared_ptr<recorders::BuildRecorder> builds;
  std::shared_ptr<projects::ProjectMonitor> projectMonitor;
  // On the simulated day both stay null. The steps that use them are set after the early return
  // for simulated mode, so they are never called on null.
  if (!simulated) {
    builds = std::make_shared<recorders::BuildRecorder>(recorders::BuildProbe::live());
    const core::WallClock* clock = clock_;
    projectMonitor = std::make_shared<projects::ProjectMonitor>([clock] { return clock->now(); });
  }
  // A new sensor recorder with each live pipeline, so a rebuilt one starts
  // with a read from where the stored history ends.
  std::shared_ptr<core::SensorRecorder> sensors;
  if (!simulated) {
    sensors = core::SensorRecorder::make(
        sensorActivity_(), store, [] { return platform::bootTime(); },
        [](std::function<void()> task) { QThreadPool::globalInstance()->start(std::move(task)); });
  }
  std::shared_ptr<recorders::TodayWidgetUpdater> today;
  auto shared = shared_;
  if (!simulated && shared->feed) {
    recorders::TodayWidgetUpdater::Sources todaySources;
    auto crashes = shared->crashes;
    todaySources.crashes = [crashes](core::Date since) { return crashes->reports(since); };
    todaySources.hasBattery = [shared] { return shared->hasBattery.load(); };
    // A raw pointer: the step that runs the updater also captures store, which keeps it valid.
    todaySources.alerts = store.get();
    today = std::make_shared<recorders::TodayWidgetUpdater>(*shared->feed, std::move(todaySources));
  }
  std::shared_ptr<core::AgentSource> agents;
  {
    std::lock_guard lock(shared->mutex);
    // One agent source for each mode, made at first use and then reused: going live, simulated and
    // live again returns to the first live source.
    auto& slot = simulated ? shared->simulatedAgents : shared->liveAgents;
    if (!slot) {
      if (simulated)
        slot = std::make_shared<simulated::SimulatedAgentSource>();
      else
        slot = std::make_shared<projects::LiveAgentSource>();
    }
    agents = slot;
  }

  SamplingPipeline::Extensions extensions;
  extensions.timing = checkTiming_;
  extensions.forward = forwardAlert_;
  // Captures copies of the hooks and shared owners instead of this, so these steps don't depend on
  // the AppPipelines object itself.
  extensions.loop = [shared, store, builds, today, agents, projectMonitor, simulated, sensors,
                     observeHotspot = observeHotspot_, recordActivity = recordActivity_,
                     observeNotifications = observeNotifications_,
                     historyNotice = historyNotice_](SnapshotLoopSteps& steps) {
    steps.observeHotspot = observeHotspot;
    steps.recordActivity = recordActivity;
    steps.frontmostApp = [shared] {
      std::lock_guard lock(shared->mutex);
      return shared->frontmost;
    };
    // Takes alertSettings and evaluateSystemRules from the steps, so both must be filled in before
    // this extension is called.
    auto agentRecorder = std::make_shared<recorders::AgentHistoryRecorder>(agents, steps.alertSettings);
    auto rules = steps.evaluateSystemRules;
    steps.agentRecorder = pipelineObserver([agentRecorder, store, rules](const core::Snapshot& snapshot) {
      agentRecorder->record(snapshot, *store, rules);
    });
    steps.publishControls = [shared] {
      std::lock_guard lock(shared->mutex);
      if (shared->controls) shared->controls->publish(shared->stayAwake);
    };
    // What follows touches the real history file, widgets, network, sensors and builds. The
    // simulated day gets just the steps above and keeps its record step unwrapped.
    if (simulated) return;
    // What befell the file since the last snapshot (found at open, by a
    // page's read or by this write) is told once: a notification and the
    // History page's banner.
    steps.record = [store, notifications = shared->notifications, historyNotice,
                    record = std::move(steps.record)](const core::Snapshot& snapshot) {
      auto recorded = record(snapshot);
      for (const auto& notice : store->takeNotices()) {
        pipelinePostHistoryNotice(*notifications, notice);
        if (historyNotice) historyNotice(notice);
      }
      return recorded;
    };
    steps.updateProjects = [projectMonitor](const core::Snapshot& snapshot) { projectMonitor->update(snapshot); };
    steps.considerWidget = [shared](const core::Snapshot& snapshot) {
      // Set outside the lock, which the atomic allows; the weekly report and the Today updater
      // read the latest value.
      shared->hasBattery = snapshot.system.battery.has_value();
      std::lock_guard lock(shared->mutex);
      if (shared->feed) shared->feed->consider(snapshot);
    };
    steps.networkRecorder = pipelineObserver([shared](const core::Snapshot& snapshot) {
      std::lock_guard lock(shared->mutex);
      shared->network->record(snapshot);
    });
    steps.observeSensors = [sensors](core::Date at) { sensors->observe(at); };
    if (observeNotifications) {
      steps.catchUpNotifications = [observeNotifications, store](core::Date at) { observeNotifications(at, store); };
    }
    steps.buildRecorder = pipelineObserver([shared, builds, store](const core::Snapshot& snapshot) {
      // The same lock as in flushBuilds, so that the flush at quit can't run in the middle of a
      // record.
      std::lock_guard lock(shared->mutex);
      builds->record(snapshot, *store);
    });
    if (today) {
      steps.todayUpdater = pipelineObserver([shared, today, store](const core::Snapshot& snapshot) {
        // The updater writes to the same feed as considerWidget, so both take the mutex.
        std::lock_guard lock(shared->mutex);
        today->update(snapshot, *store);
      });
    }
  };
  // The accessory batteries: the process-wide sensor reader when live, an
  // invented set on the simulated day otherwise. The desk is read live only.
  std::shared_ptr<core::PeripheralBatterySource> batteries;
  if (simulated)
    batteries = std::make_shared<simulated::SimulatedPeripheralSource>();
  else
    batteries = std::shared_ptr<core::PeripheralBatterySource>(std::shared_ptr<void>(),
                                                               &sensors::SensorSampler::processWide());
  // Unlike the loop steps, these checks capture this and the address of the preferences, so both
  // must outlive the pipeline.
  extensions.checks = [this, store, batteries](SystemCheckSources& sources) {
    // Called first, so the assignments below win wherever hubChecks_ has set the same field.
    if (hubChecks_) hubChecks_(sources, store);
    sources.batteries = [batteries] { return batteries->batteries(); };
    sources.recordDeskSample = [store, desk = std::make_shared<sampling::LiveDesk>()](core::Date at) {
      (void)store->saveDeskSample(desk->sample(at));
    };
    sources.hotspotUsage = hotspotUsage_;
    // The data budget alert reads the allowance the Network tab's editor
    // stored, at each pass, so an edit counts from the next one on.
    sources.dataBudget = [defaults = &defaults_, store](core::Date now) {
      return AlertInputBuilders::dataBudgetStatus(core::storedDataBudget(*defaults), *store, now,
                                                  core::LocalCalendar::current());
    };
    sources.checkDigests = [this] { checkDigests(); };
    // New startup items: the list is compared with the one kept in the
    // preferences at every live pass. The app's own autostart entry is left
    // out, so switching on launch at login raises no alert about ourselves.
    sources.startupAdditions = [items = startupItems_, defaults = &defaults_] {
      auto listing = items->items();
      // The listing's label is compared without the file suffix: "tool.desktop" has 12 characters,
      // less 8 for ".desktop" leaves "tool". This relies on entryName ending in that suffix.
      const std::string own(recorders::LaunchAtLogin::entryName.substr(
          0, recorders::LaunchAtLogin::entryName.size() - std::string_view(".desktop").size()));
      std::erase_if(listing, [&](const startup::StartupItem& item) {
        // Both kind and label must match, so an item of another kind with the same label is still
        // reported.
        return item.kind == startup::StartupKind::loginItem && item.label == own;
      });
      return AlertInputBuilders::startupAdditions(std::move(listing), *defaults);
    };
  };

  auto pipeline = std::make_unique<SamplingPipeline>(std::move(parts), std::move(extensions));
  {
    std::lock_guard lock(shared->mutex);
    // Set before attach_ runs, so that projectMonitor() already gives the new one there; in
    // simulated mode it becomes null. The lock ends with this block because attach_ may call
    // accessors that take the same mutex, which can't be locked twice. During attach_,
    // liveHistory() and currentHistory() still give the earlier stores.
    shared->projects = projectMonitor;
  }
  if (attach_) attach_(*pipeline, simulated);
  auto running = std::make_unique<Running>(shared, std::move(pipeline), simulated);
  running->store_ = store;
  running->builds_ = builds;
  std::lock_guard lock(shared->mutex);
  shared->current = store;
  // A simulated pipeline leaves the live entries alone. The outgoing live pipeline empties them in
  // its own destructor, so for a moment live and current name different stores.
  if (!simulated) {
    shared->live = store;
    shared->builds = builds;
    shared->network->attach(store);
  }
  return running;
}

std::shared_ptr<alerts::NotificationDeliverer> AppPipelines::notifications() const { return shared_->notifications; }

// Null in simulated mode. The returned pointer shares ownership, so a page can finish reading
// after a rebuild.
std::shared_ptr<history::SQLiteHistoryStore> AppPipelines::liveHistory() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->live;
}

std::shared_ptr<projects::ProjectMonitor> AppPipelines::projectMonitor() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->projects;
}

std::shared_ptr<history::SQLiteHistoryStore> AppPipelines::currentHistory() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->current;
}

void AppPipelines::flushBuilds() {
  std::lock_guard lock(shared_->mutex);
  // The entry is null while no live pipeline runs, and then there is nothing to flush.
  if (shared_->builds) shared_->builds->flush();
}

void AppPipelines::recordNetworkAsleep(core::Date at) {
  std::lock_guard lock(shared_->mutex);
  shared_->network->recordAsleep(at);
}

bool AppPipelines::publishStayAwake(bool on) {
  std::lock_guard lock(shared_->mutex);
  // Remembered before the check for controls. The result says whether the state was published, not
  // whether it was kept.
  shared_->stayAwake = on;
  if (!shared_->controls) return false;
  shared_->controls->publish(on);
  return true;
}

std::optional<std::string> AppPipelines::controlToken() const {
  std::lock_guard lock(shared_->mutex);
  if (!shared_->controls) return std::nullopt;
  return shared_->controls->token();
}

void AppPipelines::checkDigests() { (void)digests_->check(); }

namespace {

recorders::MainThreadPost pipelinesPost(recorders::MainThreadPost post) {
  if (post) return post;
  // Without a post function the task runs at once, on the thread that calls it.
  return [](std::function<void()> task) { task(); };
}

}  // namespace

void AppPipelines::makePathWatcher() {
  // startObservers and watchNetworkPath both need the watcher. Whichever comes first creates it,
  // and the other shares it.
  if (pathWatcher_) return;
  pathWatcher_ =
      watching_.pathWatcher ? watching_.pathWatcher() : std::make_unique<sampling::ExpensiveNetworkWatcher>();
}

void AppPipelines::startObservers() {
  makePathWatcher();
  recorders::SystemWatchers::Setup setup;
  setup.post = pipelinesPost(watching_.post);
  // The setup takes plain pointers to objects owned here, so they must live for as long as the
  // watchers run.
  setup.power.network = shared_->network.get();
  setup.power.pathWatcher = pathWatcher_.get();
  setup.power.focus = focus_.get();
  // A provider and not a store, so the watchers follow the live history through rebuilds.
  setup.power.history = liveHistory_;
  setup.power.clock = clock_;
  setup.calendarChanged = watching_.calendarChanged;
  // A digest that came due while the machine slept or the screen was locked
  // goes out when the user is back, not at the next pass of the checks.
  setup.screensWoke = [this] { checkDigests(); };
  setup.sleep = watching_.sleep;
  setup.calendar = watching_.calendar;
  watchers_.start(std::move(setup));
}

void AppPipelines::watchNetworkPath() {
  // A second call returns here, so the path isn't followed twice and connectionChanged isn't
  // hooked up again.
  if (followsPath_) return;
  followsPath_ = true;
  makePathWatcher();
  recorders::PathTargets targets;
  targets.hotspot = watching_.hotspot;
  targets.network = shared_->network.get();
  targets.connectionChanged = watching_.connectionChanged;
  targets.clock = clock_;
  recorders::watchNetworkPath(*pathWatcher_, pipelinesPost(watching_.post), std::move(targets));
}

// False until watchNetworkPath has been called. The flag is tested first because the watcher may
// not exist before then.
bool AppPipelines::pathConnected() const { return followsPath_ && pathWatcher_->current().isConnected; }

void AppPipelines::stopObservers() { watchers_.stop(); }

void AppPipelines::pollDesktop() {
  if (!desktop_->isAvailable()) return;
  auto changes = desktop_->poll();
  if (changes.activated) {
    {
      std::lock_guard lock(shared_->mutex);
      // Cleared before the new app is looked at, so one without an identity leaves no stale id for
      // the loop to read.
      shared_->frontmost.reset();
      if (changes.frontmost) {
        if (auto identity = changes.frontmost->identity()) shared_->frontmost = identity->id;
      }
    }
    // Called after the lock is released: the focus recorder gets its history from a provider that
    // takes the same mutex, so calling it inside the block could deadlock.
    focus_->begin(changes.frontmost);
  }
  // Launches are handled even when the front app hasn't changed, and also without the lock, since
  // their history provider takes it.
  for (const auto& app : changes.launched) (void)launches_->launched(app);
}

void AppPipelines::checkIdle() { focus_->checkIdle(); }

void AppPipelines::startTimeInFront() { focus_->start(); }

// The recorder reaches the history through its provider, which gives null without a live pipeline.
// At quit this must therefore run while that pipeline still exists, as AppModel::shutdown arranges
// through its hook.
void AppPipelines::flushTimeInFront() { focus_->flush(); }

}  // namespace ombrelith::app
