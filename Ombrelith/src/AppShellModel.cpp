/*
 * Joins the services hub, the sampling pipelines and the app model, and passes the delegate's
 * requests on to whichever of them answers. The pipelines reach the hub through feeds filled in by
 * withHub, and the app model reaches the pipelines through the hooks chained in the constructor.
 * The constructor only wires things up; start() makes the app model. Queued callbacks hold a weak
 * reference to alive_, so they do nothing once the destructor has released it.
 */
#include "Ombrelith/AppShellModel.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <chrono>

#include "Alerts/NotificationDeliverer.h"
#include "App/AwakeWaits.h"
#include "App/Controls.h"
#include "Audio/PulseAudioSource.h"
#include "Core/Foundation/Clock.h"
#include "Core/Foundation/EnumText.h"
#include "Ombrelith/HubSources.h"
#include "Ombrelith/NotificationAnswers.h"
#include "Ombrelith/Updates.h"
#include "ShellTexts.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Foundation/SidebarItem.h"
#include "UI/Shared/Build/BuildInfo.h"
#include "UI/Shared/History/CompareMacsModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shared/WhatsNew/WhatsNewModel.h"
#include "UI/Shell/KeepAwakeModel.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::shell {

namespace {

// The running program, for the autostart entry.
std::filesystem::path shellRunningProgram() {
  std::error_code error;
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path("Ombrelith") : program;
}

// Asks in a message box of its own; the answer comes back on this thread.
void askDataModeInABox(bool simulated, std::function<void(bool)> answer) {
  // The box has no parent and frees itself on closing. open() returns at once, so the caller goes
  // on while the question is still showing.
  auto* box = new QMessageBox(QMessageBox::Question, QString::fromStdString(shellText("Ombrelith")),
                              QString::fromStdString(simulated ? shellText("Switch to simulated data?")
                                                               : shellText("Switch back to this computer's data?")));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setInformativeText(QString::fromStdString(
      simulated ? shellText("Another launch asked for simulated data. The app then shows an invented computer until "
                            "you switch back or quit.")
                : shellText("Another launch asked for this computer's own data.")));
  auto* yes = box->addButton(QString::fromStdString(shellText("Switch")), QMessageBox::AcceptRole);
  box->addButton(QMessageBox::Cancel);
  // Only a click on Switch makes the two buttons equal; Cancel or closing the box any other way
  // answers false.
  QObject::connect(box, &QMessageBox::finished, box,
                   [box, yes, answer = std::move(answer)] { answer(box->clickedButton() == yes); });
  box->open();
}

}  // namespace

AppShellModel::AppShellModel(core::Preferences& defaults, Environment environment, app::AppModel::Hooks hooks,
                             app::AppPipelines::Attach attach)
    : defaults_(defaults),
      systemBus_(environment.pipelines.systemBus ? environment.pipelines.systemBus
                                                 : recorders::BusOpener(&platform::Bus::system)),
      screenshotMode_(ui::LaunchOverrides(defaults).screenshotMode()),
      liveAudio_(environment.audio
                     ? std::move(environment.audio)
                     : std::make_shared<audio::PulseAudioSource>(audio::AudioSettingsStore::userDefaults(defaults))),
      hub_(app::HubSources::makeHub(defaults,
                                    [this](const core::AlertSettings& settings) {
                                      // Before start() there is no app model to take the change,
                                      // so it is written to the preferences directly.
                                      if (model_)
                                        model_->alertSettingsChanged(settings);
                                      else
                                        core::storeAlertSettings(defaults_, settings);
                                    })),
      hooks_(std::move(hooks)),
      pipelines_(defaults, withHub(std::move(environment.pipelines)),
                 [this, attach = std::move(attach)](app::SamplingPipeline& pipeline, bool simulated) {
                   // Order matters: the hub's own sources go in first, the live audio then
                   // replaces the audio set there, and the caller's attach comes last, so it has
                   // the final word.
                   app::HubSources::attach(*hub_, pipeline, simulated, pipelines_.projectMonitor());
                   // The demonstration keeps its simulated players.
                   if (!simulated) hub_->sources().audio = liveAudio_;
                   if (simulated) app::HubSources::fillDemonstrationHistory(*hub_, pipeline.store(), screenshotMode_);
                   if (attach) attach(pipeline, simulated);
                 }) {
  // The hooks capture the member itself through this reference, so they stay usable after the
  // constructor returns but not after this object is gone.
  auto& pipelines = pipelines_;
  // Joins a hook given by the caller with the shell's own step: the caller's runs first and is
  // skipped when empty. With no startObservers given, the result calls just
  // pipelines.startObservers().
  auto chain = [](std::function<void()> first, std::function<void()> then) {
    return [first = std::move(first), then = std::move(then)] {
      if (first) first();
      then();
    };
  };
  hooks_.startObservers = chain(std::move(hooks_.startObservers), [&pipelines] { pipelines.startObservers(); });
  hooks_.watchNetworkPath = chain(std::move(hooks_.watchNetworkPath), [&pipelines] { pipelines.watchNetworkPath(); });
  hooks_.stopObservers = chain(std::move(hooks_.stopObservers), [&pipelines] { pipelines.stopObservers(); });
  hooks_.checkDigests = chain(std::move(hooks_.checkDigests), [&pipelines] { pipelines.checkDigests(); });
  hooks_.startTimeInFront = chain(std::move(hooks_.startTimeInFront), [this, &pipelines] {
    pipelines.startTimeInFront();
    hub_->pageServices().setDesktopTellsFrontmost(pipelines.followsDesktop());
    if (!pipelines.followsDesktop()) return;
    desktopPoll_.start();
    idleCheck_.start();
  });
  hooks_.flushTimeInFront = chain(std::move(hooks_.flushTimeInFront), [&pipelines] { pipelines.flushTimeInFront(); });
  // The one live per-app volume source follows the switch in both modes and
  // gives every stream back at quit.
  if (!hooks_.setPerAppVolume) hooks_.setPerAppVolume = [audio = liveAudio_](bool on) { audio->setEnabled(on); };
  // Unlike setPerAppVolume, which a caller's hook replaces, stopping is chained: the live source
  // is stopped even when the caller brings a hook of its own.
  hooks_.shutdownAudio = chain(std::move(hooks_.shutdownAudio), [audio = liveAudio_] { audio->stop(); });
  // The connection-lost check waits on this thread's event loop, in awake time.
  if (!hooks_.waitAwake) hooks_.waitAwake = app::waitAwakeHere;
  if (!hooks_.pathConnected) hooks_.pathConnected = [&pipelines] { return pipelines.pathConnected(); };
  if (!hooks_.alertSettings) hooks_.alertSettings = [this] { return hub_->alertSettings(); };
  if (!hooks_.now) hooks_.now = [&pipelines] { return pipelines.clock().now(); };

  using std::chrono::milliseconds;
  // Multiplied before the cast, so that parts of a second survive: 0.5 would give 500 ms, while
  // casting first would give 0 and a timer firing on every turn of the event loop.
  desktopPoll_.setInterval(milliseconds(static_cast<int>(app::AppPipelines::desktopPollSeconds * 1000)));
  QObject::connect(&desktopPoll_, &QTimer::timeout, [&pipelines] { pipelines.pollDesktop(); });
  idleCheck_.setInterval(milliseconds(static_cast<int>(recorders::FocusRecorder::checkInterval * 1000)));
  QObject::connect(&idleCheck_, &QTimer::timeout, [&pipelines] { pipelines.checkIdle(); });
  // The widget program's controls show the state, however it was changed.
  auto& keepAwake = hub_->models().keepAwake();
  QObject::connect(&keepAwake, &ui::KeepAwakeModel::changed, hub_.get(),
                   [&pipelines, &keepAwake] { pipelines.publishStayAwake(keepAwake.isOn()); });
  askDataMode_ = environment.askDataMode ? std::move(environment.askDataMode) : askDataModeInABox;
  prepareHub(environment);
}

// Called at the end of the constructor, since it takes the notifications and the helper from the
// built pipelines. By then parts of the environment have been moved from; only program, variables
// and releaseNotes are read here.
void AppShellModel::prepareHub(const Environment& environment) {
  auto& hub = *hub_;
  const ui::LaunchOverrides overrides(defaults_);
  // Desktops ask nobody: notifications are allowed where a service answers.
  hub.requestNotificationAuthorization = [notifications = pipelines_.notifications()] {
    return notifications->requestAuthorization();
  };
  // Screenshots keep the hub's own answer, whatever this machine has.
  if (!screenshotMode_)
    hub.setNotificationPermissionSource(
        std::make_shared<alerts::UserNotificationPermission>(pipelines_.notificationService()));

  app::ControlTargets targets;
  targets.launchAtLogin = std::make_shared<recorders::LaunchAtLogin>(
      environment.program.empty() ? shellRunningProgram() : environment.program, environment.variables);
  targets.helper = pipelines_.helper();
  targets.bluetooth = std::make_shared<recorders::BluetoothAccess>(systemBus_);
  // Goes through the member function so that lockKeyboard_ is looked up at the time of use, not
  // now, when it may still be empty.
  targets.cleanKeyboard = [this] { cleanKeyboard(); };
  targets.updatesConfigured = Updates::shared().configured();
  targets.checkForUpdates = [] { Updates::shared().checkForUpdates(); };
  hub.setControls(app::makeAppControls(std::move(targets)));

  // The live model takes the interval now and follows every later change of
  // the key, whether or not the Settings page is open.
  hub.metrics().followVisibleInterval(defaults_);
  // Measurement and screenshot runs start from the same page every time and
  // leave the remembered page and the last seen version alone.
  if (!screenshotMode_ && !overrides.demoTour())
    hub.restore(defaults_, ui::BuildInfo::current().version,
                environment.releaseNotes.value_or(ui::WhatsNewModel::installedReleasesFolder()));
  // Applied after the restore, so a tab named in the preferences wins over the remembered page, in
  // screenshot runs too. A name that matches no sidebar item changes nothing.
  if (auto tab = defaults_.text(initialTabKey))
    if (auto item = core::fromString<ui::SidebarItem>(*tab)) hub.navigation().setSelection(*item);
}

// The timers stop first so that neither polls pipelines being taken down. The app model goes while
// the hub and the pipelines still stand, because its hooks call into both. Releasing alive_ makes
// tasks still queued on the main thread drop out when their turn comes.
AppShellModel::~AppShellModel() {
  desktopPoll_.stop();
  idleCheck_.stop();
  model_.reset();
  pipelines_.stopObservers();
  alive_.reset();
}

// Fills only the feeds the caller left empty. It runs while pipelines_ is being constructed, so
// hub_ and alive_ must already exist, and the lambdas may touch other members only when they are
// called later.
app::AppPipelines::Environment AppShellModel::withHub(app::AppPipelines::Environment environment) {
  std::weak_ptr<bool> alive = alive_;
  auto& watching = environment.watching;
  if (!watching.post) {
    // The application object is the context, so Qt does not cancel these tasks when the shell
    // goes; the token does, and it is tested when the task runs, not when it is posted.
    watching.post = [alive](std::function<void()> task) {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [alive, task = std::move(task)] {
            if (!alive.expired()) task();
          },
          Qt::QueuedConnection);
    };
  }
  // Posted: these run on the main thread, while the shell lives.
  if (!watching.calendarChanged) watching.calendarChanged = [this] { hub_->bumpHistoryGeneration(); };
  if (!watching.connectionChanged) {
    watching.connectionChanged = [this](bool connected) {
      if (model_) model_->updateOfflineWait(connected);
    };
  }
  auto hotspot = app::HubSources::hotspotFeeds(*hub_);
  if (!watching.hotspot) watching.hotspot = std::move(hotspot.update);
  if (!environment.observeHotspot) environment.observeHotspot = std::move(hotspot.observe);
  if (!environment.hotspotUsage) environment.hotspotUsage = std::move(hotspot.takeRecent);
  if (!environment.recordActivity) environment.recordActivity = app::HubSources::recordingFeed(*hub_);
  if (!environment.forwardAlert) environment.forwardAlert = app::HubSources::alertForwarder(*hub_);
  if (!environment.observeNotifications) environment.observeNotifications = app::HubSources::notificationsFeed(*hub_);
  if (!environment.historyNotice) environment.historyNotice = app::HubSources::historyNoticeFeed(*hub_);
  // Heard on the notification service's thread, answered on the main one.
  if (!environment.notificationAnswered) {
    environment.notificationAnswered = [this, alive](const alerts::NotificationResponse& response) {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [this, alive, response] {
            if (!alive.expired()) answerNotification(*hub_, response);
          },
          Qt::QueuedConnection);
    };
  }
  if (!environment.hubChecks) environment.hubChecks = app::HubSources::checkFeeds(*hub_);
  return environment;
}

// Makes the app model once; later calls return at once and leave the model as it is.
void AppShellModel::start() {
  if (model_) return;
  model_ = std::make_unique<app::AppModel>(defaults_, true, *pipelines_.helper(), hooks_, pipelines_.factory());
  // Nothing keeps the computer awake at launch; writing the state also
  // settles the token in the controls file for the widget program.
  pipelines_.publishStayAwake(false);
}

std::optional<std::string> AppShellModel::controlToken() const { return pipelines_.controlToken(); }

void AppShellModel::flushBuilds(Done done) {
  pipelines_.flushBuilds();
  done();
}

void AppShellModel::recordNetworkAsleep(core::Date at, Done done) {
  pipelines_.recordNetworkAsleep(at);
  done();
}

void AppShellModel::publishStayAwake(bool on) { pipelines_.publishStayAwake(on); }

// Without navigation_ this request, like openHistory and showYourDay, is dropped and not kept for
// later.
void AppShellModel::requestMainWindow() {
  if (navigation_) navigation_->requestMainWindow();
}

void AppShellModel::openHistory() {
  if (navigation_) navigation_->open(ui::SidebarItem::history);
}

void AppShellModel::showYourDay(core::Date day) {
  if (navigation_) navigation_->showHistory(day);
}

void AppShellModel::compareProfileFile(const std::filesystem::path& file) {
  hub_->models().compareMacs().importReport(file, hub_->pageServices(), core::ReferenceClock::now());
}

// The model takes on and off through the same call: true starts a stay without an end, and false
// passes an empty Mode, which stands for off.
void AppShellModel::stayAwake(bool on) {
  hub_->models().keepAwake().start(on ? ui::KeepAwakeModel::Mode{ui::StayAwakeIndefinitely{}}
                                      : ui::KeepAwakeModel::Mode{});
}

void AppShellModel::cleanKeyboard() {
  if (lockKeyboard_) lockKeyboard_();
}

// Asks nothing before start() or when the app is already in the wanted mode: simulated data
// requested during a simulated run returns here.
void AppShellModel::requestDataMode(bool simulated) {
  if (!model_ || model_->isSimulated() == simulated) return;
  askDataMode_(simulated, [this, alive = std::weak_ptr<bool>(alive_), simulated](bool yes) {
    // The answer may come long after the question, so the state is tested again. alive has to be
    // checked before model_, which belongs to an object that may be gone.
    if (!yes || alive.expired() || !model_) return;
    // For this run only, as the same argument on a first launch is.
    model_->setSimulated(simulated, false);
  });
}

// Stopping the timers first keeps new polls from arriving once the model shuts down. The model
// itself stays until the destructor, and done is called even if start() never ran.
void AppShellModel::shutdown(Done done) {
  desktopPoll_.stop();
  idleCheck_.stop();
  if (model_) model_->shutdown();
  done();
}

}  // namespace ombrelith::shell
