#pragma once

// The root of the running app: it decides between live and demonstration
// mode (the preference "simulatedData"), builds and rebuilds the pipeline,
// starts the neighbouring services in a fixed order and shuts the recorders
// and stores down in a fixed order at quit.
//
// The helper switch is the model's own to turn at start. The pieces other
// modules provide (watchers, digest checks, time-in-front recorder, per-app
// volume) reach the model as the hooks below, so the model and its order can
// be run without a display.

#include <functional>
#include <memory>
#include <optional>

#include "Alerts/SystemAlertRules.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Rules/AlertSettings.h"

namespace ombrelith::app {

// What the model needs of a running pipeline.
class RunningPipeline {
 public:
  virtual ~RunningPipeline() = default;
  // Ends the pipeline's tasks: a snapshot or pass under way is finished.
  virtual void cancel() = 0;
  // Writes the current minute; an error is ignored.
  virtual void flushStore() = 0;
  virtual void setAlertSettings(const core::AlertSettings& settings) = 0;
  // Judges the system-wide rules on the pipeline's monitor.
  virtual void evaluateSystemRules(const alerts::SystemAlertInputs& inputs, core::Date now) = 0;
};

// A call waiting for a span of awake time. Destroying it withdraws the call
// when it has not been made yet.
class AwakeWait {
 public:
  virtual ~AwakeWait() = default;
};

class HelperSwitch;

class AppModel {
 public:
  struct Hooks {
    // The daily, then the weekly digest check.
    std::function<void()> checkDigests;
    std::function<void(bool)> setPerAppVolume;
    // The launch, sleep, wake, day-change and time-zone observers (a wake
    // or the session's unlock also checks the digests).
    std::function<void()> startObservers;
    std::function<void()> watchNetworkPath;
    // Quit: the sleep and calendar observers stop (a sleep lock closes).
    std::function<void()> stopObservers;
    std::function<void()> startTimeInFront;
    // Quit: ends and saves the open time-in-front span.
    std::function<void()> flushTimeInFront;
    std::function<void()> shutdownAudio;
    std::function<void(bool simulated)> modeChanged;

    // The connection-lost check. `waitAwake` calls back on the model's
    // thread once `delay` has passed on a clock that stops while the machine
    // sleeps, so time asleep never counts as time offline; empty: the check
    // never waits.
    std::function<std::unique_ptr<AwakeWait>(core::Duration delay, std::function<void()> fire)> waitAwake;
    // Whether the network path is connected now; empty: not known.
    std::function<bool()> pathConnected;
    // The interface hub's current settings; the stored ones when empty.
    std::function<core::AlertSettings()> alertSettings;
    std::function<core::Date()> now;  // the system's wall clock when empty
  };
  using PipelineFactory = std::function<std::unique_ptr<RunningPipeline>(bool simulated)>;

  static constexpr const char* simulatedDataKey = "simulatedData";
  static constexpr const char* perAppVolumeKey = "perAppVolume";
  static constexpr const char* recordsTimeInFrontKey = "recordsTimeInFront";

  // Reads the mode; when `startsServices`, runs the start-up steps in order:
  // the helper switch follows the helper's registration, the pipeline, the
  // digest checks, the per-app volume observation, the observers, the
  // network-path watcher and last the time-in-front recorder.
  AppModel(core::Preferences& defaults, bool startsServices, HelperSwitch& helper, Hooks hooks,
           PipelineFactory factory);
  ~AppModel();
  AppModel(const AppModel&) = delete;
  AppModel& operator=(const AppModel&) = delete;

  bool isSimulated() const { return isSimulated_; }
  // A different value is stored (unless `remember` is false: a switch for
  // this run only, as a launch argument makes it), logged and rebuilds the
  // pipeline; the same value changes nothing. A pending connection-lost wait
  // ends: time offline counted in one mode is not judged in the other.
  void setSimulated(bool simulated, bool remember = true);

  // Builds or rebuilds the pipeline: the old one's tasks end first, the new
  // one is built, and the old store is flushed last.
  void startServices();
  // The connection-lost wait ends, the observers stop, then the
  // time-in-front span closes, then the store's current minute is written,
  // then per-app volume stops. The pipeline's tasks are left running.
  void shutdown();

  // The longest connection-lost wait: a threshold above it waits this long
  // and reports this much time offline, which such a rule does not fire on.
  static constexpr double longestOfflineWait = 7 * 86'400;

  // A network path change: the pending connection-lost wait ends, and a
  // new one starts when the path is disconnected, live and with the
  // `connectionLost` rule on. After the rule's threshold (in seconds) of
  // awake time with no further change, while still disconnected, the system
  // rules are judged once with that much time offline and no other fact.
  void updateOfflineWait(bool connected);
  bool waitsOffline() const { return offlineWait_ != nullptr; }

  // The hub's settings changed: stored, and handed to the running monitor.
  void alertSettingsChanged(const core::AlertSettings& settings);

  // Whether the time-in-front recorder may write now: live, the preference
  // on (or absent), and a pipeline running.
  bool timeInFrontMayRecord() const;

  RunningPipeline* pipeline() const { return pipeline_.get(); }
  core::Preferences& defaults() const { return defaults_; }

 private:
  core::Preferences& defaults_;
  const bool startsServices_;
  HelperSwitch& helper_;
  Hooks hooks_;
  PipelineFactory factory_;
  bool isSimulated_ = false;
  std::unique_ptr<RunningPipeline> pipeline_;
  core::Preferences::Subscription perAppVolume_;
  // At most one; dropped (withdrawn) by every path change.
  std::unique_ptr<AwakeWait> offlineWait_;

  void offlineWaitEnded(double offlineFor);
};

}  // namespace ombrelith::app
