#include "Ombrelith/AppShellModel.h"

#include <chrono>

namespace ombrelith::shell {

AppShellModel::AppShellModel(core::Preferences& defaults, app::AppPipelines::Environment environment,
                             app::AppModel::Hooks hooks, app::AppPipelines::Attach attach)
    : defaults_(defaults), hooks_(std::move(hooks)), pipelines_(defaults, std::move(environment), std::move(attach)) {
  auto& pipelines = pipelines_;
  auto chain = [](std::function<void()> first, std::function<void()> then) {
    return [first = std::move(first), then = std::move(then)] {
      if (first) first();
      then();
    };
  };
  hooks_.checkDigests = chain(std::move(hooks_.checkDigests), [&pipelines] { pipelines.checkDigests(); });
  hooks_.startTimeInFront = chain(std::move(hooks_.startTimeInFront), [this, &pipelines] {
    pipelines.startTimeInFront();
    desktopPoll_.start();
    idleCheck_.start();
  });
  hooks_.flushTimeInFront = chain(std::move(hooks_.flushTimeInFront), [&pipelines] { pipelines.flushTimeInFront(); });

  using std::chrono::milliseconds;
  desktopPoll_.setInterval(milliseconds(static_cast<int>(app::AppPipelines::desktopPollSeconds * 1000)));
  QObject::connect(&desktopPoll_, &QTimer::timeout, [&pipelines] { pipelines.pollDesktop(); });
  idleCheck_.setInterval(milliseconds(static_cast<int>(recorders::FocusRecorder::checkInterval * 1000)));
  QObject::connect(&idleCheck_, &QTimer::timeout, [&pipelines] { pipelines.checkIdle(); });
}

AppShellModel::~AppShellModel() {
  desktopPoll_.stop();
  idleCheck_.stop();
  model_.reset();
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

void AppShellModel::stayAwake(bool on) { pipelines_.publishStayAwake(on); }

void AppShellModel::shutdown(Done done) {
  desktopPoll_.stop();
  idleCheck_.stop();
  if (model_) model_->shutdown();
  done();
}

}  // namespace ombrelith::shell
