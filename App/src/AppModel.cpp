#include "App/AppModel.h"

#include "Core/Foundation/Log.h"

namespace ombrelith::app {

namespace {

void appModelCall(const std::function<void()>& hook) {
  if (hook) hook();
}

}  // namespace

AppModel::AppModel(core::Preferences& defaults, bool startsServices, Hooks hooks, PipelineFactory factory)
    : defaults_(defaults), startsServices_(startsServices), hooks_(std::move(hooks)), factory_(std::move(factory)) {
  isSimulated_ = defaults_.boolean(simulatedDataKey).value_or(false);
  if (!startsServices_) return;
  appModelCall(hooks_.startDigestScheduler);
  appModelCall(hooks_.switchHelperSource);
  startServices();
  appModelCall(hooks_.checkDigests);
  if (hooks_.setPerAppVolume) {
    auto report = [this] { hooks_.setPerAppVolume(defaults_.boolean(perAppVolumeKey).value_or(false)); };
    report();
    perAppVolume_ = defaults_.observe(perAppVolumeKey, [report](auto&&...) { report(); });
  }
  appModelCall(hooks_.startObservers);
  appModelCall(hooks_.watchNetworkPath);
  appModelCall(hooks_.startTimeInFront);
}

AppModel::~AppModel() {
  if (pipeline_) pipeline_->cancel();
}

void AppModel::setSimulated(bool simulated) {
  if (simulated == isSimulated_) return;
  isSimulated_ = simulated;
  defaults_.setBool(simulatedDataKey, simulated);
  core::logger("app.ombrelith.app", "model")->info("Simulated data {}", simulated ? "on" : "off");
  if (hooks_.modeChanged) hooks_.modeChanged(simulated);
  if (startsServices_) startServices();
}

void AppModel::startServices() {
  if (pipeline_) pipeline_->cancel();
  std::unique_ptr<RunningPipeline> fresh = factory_ ? factory_(isSimulated_) : nullptr;
  std::unique_ptr<RunningPipeline> old = std::exchange(pipeline_, std::move(fresh));
  if (old) old->flushStore();
}

void AppModel::shutdown() {
  // No sleep or wake may write rows after the last flush.
  appModelCall(hooks_.stopObservers);
  appModelCall(hooks_.flushTimeInFront);
  if (pipeline_) pipeline_->flushStore();
  appModelCall(hooks_.shutdownAudio);
}

void AppModel::alertSettingsChanged(const core::AlertSettings& settings) {
  core::storeAlertSettings(defaults_, settings);
  if (pipeline_) pipeline_->setAlertSettings(settings);
}

bool AppModel::timeInFrontMayRecord() const {
  return !isSimulated_ && defaults_.boolean(recordsTimeInFrontKey).value_or(true) && pipeline_ != nullptr;
}

}  // namespace ombrelith::app
