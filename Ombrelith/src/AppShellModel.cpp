#include "Ombrelith/AppShellModel.h"

#include <QCoreApplication>
#include <chrono>

#include "App/AwakeWaits.h"
#include "App/HubSources.h"
#include "UI/Shell/KeepAwakeModel.h"

namespace ombrelith::shell {

AppShellModel::AppShellModel(core::Preferences& defaults, app::AppPipelines::Environment environment,
                             app::AppModel::Hooks hooks, app::AppPipelines::Attach attach)
    : defaults_(defaults),
      hub_(app::HubSources::makeHub(defaults,
                                    [this](const core::AlertSettings& settings) {
                                      if (model_)
                                        model_->alertSettingsChanged(settings);
                                      else
                                        core::storeAlertSettings(defaults_, settings);
                                    })),
      hooks_(std::move(hooks)),
      pipelines_(defaults, withHub(std::move(environment)),
                 [this, attach = std::move(attach)](app::SamplingPipeline& pipeline, bool simulated) {
                   app::HubSources::attach(*hub_, pipeline, simulated, pipelines_.projectMonitor());
                   if (attach) attach(pipeline, simulated);
                 }) {
  auto& pipelines = pipelines_;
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
    if (!pipelines.followsDesktop()) return;
    desktopPoll_.start();
    idleCheck_.start();
  });
  hooks_.flushTimeInFront = chain(std::move(hooks_.flushTimeInFront), [&pipelines] { pipelines.flushTimeInFront(); });
  // The connection-lost check waits on this thread's event loop, in awake time.
  if (!hooks_.waitAwake) hooks_.waitAwake = app::waitAwakeHere;
  if (!hooks_.pathConnected) hooks_.pathConnected = [&pipelines] { return pipelines.pathConnected(); };
  if (!hooks_.alertSettings) hooks_.alertSettings = [this] { return hub_->alertSettings(); };
  if (!hooks_.now) hooks_.now = [&pipelines] { return pipelines.clock().now(); };

  using std::chrono::milliseconds;
  desktopPoll_.setInterval(milliseconds(static_cast<int>(app::AppPipelines::desktopPollSeconds * 1000)));
  QObject::connect(&desktopPoll_, &QTimer::timeout, [&pipelines] { pipelines.pollDesktop(); });
  idleCheck_.setInterval(milliseconds(static_cast<int>(recorders::FocusRecorder::checkInterval * 1000)));
  QObject::connect(&idleCheck_, &QTimer::timeout, [&pipelines] { pipelines.checkIdle(); });
  // The widget program's controls show the state, however it was changed.
  auto& keepAwake = hub_->keepAwake();
  QObject::connect(&keepAwake, &ui::KeepAwakeModel::changed, hub_.get(),
                   [&pipelines, &keepAwake] { pipelines.publishStayAwake(keepAwake.isOn()); });
}

AppShellModel::~AppShellModel() {
  desktopPoll_.stop();
  idleCheck_.stop();
  model_.reset();
  pipelines_.stopObservers();
  alive_.reset();
}

app::AppPipelines::Environment AppShellModel::withHub(app::AppPipelines::Environment environment) {
  std::weak_ptr<bool> alive = alive_;
  auto& watching = environment.watching;
  if (!watching.post) {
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
  return environment;
}

void AppShellModel::start() {
  if (model_) return;
  model_ = std::make_unique<app::AppModel>(defaults_, true, hooks_, pipelines_.factory());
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

void AppShellModel::requestMainWindow() {
  if (navigation_) navigation_->requestMainWindow();
}

void AppShellModel::openHistory() {
  if (navigation_) navigation_->open(ui::SidebarItem::history);
}

void AppShellModel::showYourDay(core::Date day) {
  if (navigation_) navigation_->showHistory(day);
}

void AppShellModel::stayAwake(bool on) {
  hub_->keepAwake().start(on ? ui::KeepAwakeModel::Mode{ui::StayAwakeIndefinitely{}} : ui::KeepAwakeModel::Mode{});
}

void AppShellModel::cleanKeyboard() {
  if (lockKeyboard_) lockKeyboard_();
}

void AppShellModel::shutdown(Done done) {
  desktopPoll_.stop();
  idleCheck_.stop();
  if (model_) model_->shutdown();
  done();
}

}  // namespace ombrelith::shell
