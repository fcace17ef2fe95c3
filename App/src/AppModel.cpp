/*
 * Owns the running pipeline and swaps it when the app moves between live and simulated data.
 * Construction starts the services and then the optional hooks; a change of mode rebuilds the
 * pipeline, and shutdown flushes in a fixed order. A separate wait turns a lasting loss of
 * connection into a system alert. The pipeline may be null, so its users check it first.
 */
#include "App/AppModel.h"

#include <algorithm>
#include <cmath>

#include "App/HelperSwitch.h"
#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Log.h"

namespace ombrelith::app {

namespace {

void appModelCall(const std::function<void()>& hook) {
  if (hook) hook();
}

}  // namespace

AppModel::AppModel(core::Preferences& defaults, bool startsServices, HelperSwitch& helper, Hooks hooks,
                   PipelineFactory factory)
    : defaults_(defaults),
      startsServices_(startsServices),
      helper_(helper),
      hooks_(std::move(hooks)),
      factory_(std::move(factory)) {
  isSimulated_ = defaults_.boolean(simulatedDataKey).value_or(false);
  if (!startsServices_) return;
  helper_.followRegistration();
  startServices();
  appModelCall(hooks_.checkDigests);
  if (hooks_.setPerAppVolume) {
    auto report = [this] { hooks_.setPerAppVolume(defaults_.boolean(perAppVolumeKey).value_or(false)); };
    // Runs once for the stored value, then again at each change for as long as perAppVolume_ holds
    // the observation.
    report();
    perAppVolume_ = defaults_.observe(perAppVolumeKey, [report](auto&&...) { report(); });
  }
  appModelCall(hooks_.startObservers);
  appModelCall(hooks_.watchNetworkPath);
  appModelCall(hooks_.startTimeInFront);
}

AppModel::~AppModel() {
  // Dropped first, because its call reaches pipeline_ through this object.
  offlineWait_.reset();
  if (pipeline_) pipeline_->cancel();
}

void AppModel::setSimulated(bool simulated, bool remember) {
  if (simulated == isSimulated_) return;
  isSimulated_ = simulated;
  if (remember) defaults_.setBool(simulatedDataKey, simulated);
  core::logger("app", "model")->info("Simulated data {}", simulated ? "on" : "off");
  offlineWait_.reset();
  if (hooks_.modeChanged) hooks_.modeChanged(simulated);
  if (startsServices_) startServices();
}

void AppModel::startServices() {
  // The old pipeline is cancelled before the new one is built, but flushed and destroyed after
  // pipeline_ has changed hands. Its destructor therefore runs when the new one is already in
  // place.
  if (pipeline_) pipeline_->cancel();
  std::unique_ptr<RunningPipeline> fresh = factory_ ? factory_(isSimulated_) : nullptr;
  std::unique_ptr<RunningPipeline> old = std::exchange(pipeline_, std::move(fresh));
  if (old) old->flushStore();
}

void AppModel::shutdown() {
  offlineWait_.reset();
  // No sleep or wake may write rows after the last flush.
  appModelCall(hooks_.stopObservers);
  // Comes before the store's flush, so that rows written here are covered by it.
  appModelCall(hooks_.flushTimeInFront);
  if (pipeline_) pipeline_->flushStore();
  appModelCall(hooks_.shutdownAudio);
}

void AppModel::updateOfflineWait(bool connected) {
  offlineWait_.reset();
  if (connected || isSimulated_ || !hooks_.waitAwake) return;
  const core::AlertSettings settings =
      hooks_.alertSettings ? hooks_.alertSettings() : core::readStoredAlertSettings(defaults_);
  const core::RuleSettings rule = settings.settings(core::AlertRule::connectionLost);
  // A threshold that is not a number can never be reached.
  if (!rule.isEnabled || std::isnan(rule.threshold)) return;
  // A negative threshold waits 0 seconds and a very long one stops at longestOfflineWait. The
  // clamped figure is also what the rules later get as offlineFor.
  const double seconds = std::clamp(rule.threshold, 0.0, longestOfflineWait);
  const auto delay = std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(seconds));
  // The wait is owned here and withdrawn before the model goes, so the call
  // never finds the model gone.
  offlineWait_ = hooks_.waitAwake(delay, [this, seconds] { offlineWaitEnded(seconds); });
}

void AppModel::offlineWaitEnded(double offlineFor) {
  // The wait stays held (it has fired) so that nothing repeats until the
  // next path change; it is not destroyed from inside its own call.
  if (hooks_.pathConnected && hooks_.pathConnected()) return;
  if (!pipeline_ || isSimulated_) return;
  alerts::SystemAlertInputs inputs;
  inputs.offlineFor = offlineFor;
  const core::Date now = hooks_.now ? hooks_.now() : core::WallClock::system().now();
  pipeline_->evaluateSystemRules(inputs, now);
}

void AppModel::alertSettingsChanged(const core::AlertSettings& settings) {
  // Stored even without a pipeline, so that one built later can read the settings.
  core::storeAlertSettings(defaults_, settings);
  if (pipeline_) pipeline_->setAlertSettings(settings);
}

bool AppModel::timeInFrontMayRecord() const {
  return !isSimulated_ && defaults_.boolean(recordsTimeInFrontKey).value_or(true) && pipeline_ != nullptr;
}

}  // namespace ombrelith::app
