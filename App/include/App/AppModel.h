#pragma once

// The root of the running app: it decides between live and demonstration
// mode (the preference "simulatedData"), builds and rebuilds the pipeline,
// starts the neighbouring services in a fixed order and shuts the recorders
// and stores down in a fixed order at quit.
//
// The pieces other modules provide (digest scheduler, helper switch,
// watchers, time-in-front recorder, per-app volume) reach the model as the
// hooks below, so the model and its order can be run without a display.

#include <functional>
#include <memory>
#include <optional>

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
};

class AppModel {
 public:
  struct Hooks {
    std::function<void()> startDigestScheduler;
    // Reads the helper's status and switches the helper-based process source.
    std::function<void()> switchHelperSource;
    // The daily, then the weekly digest check.
    std::function<void()> checkDigests;
    std::function<void(bool)> setPerAppVolume;
    // The launch, sleep, wake, day-change and time-zone observers.
    std::function<void()> startObservers;
    std::function<void()> watchNetworkPath;
    // Quit: the sleep and calendar observers stop (a sleep lock closes).
    std::function<void()> stopObservers;
    std::function<void()> startTimeInFront;
    // Quit: ends and saves the open time-in-front span.
    std::function<void()> flushTimeInFront;
    std::function<void()> shutdownAudio;
    std::function<void(bool simulated)> modeChanged;
  };
  using PipelineFactory = std::function<std::unique_ptr<RunningPipeline>(bool simulated)>;

  static constexpr const char* simulatedDataKey = "simulatedData";
  static constexpr const char* perAppVolumeKey = "perAppVolume";
  static constexpr const char* recordsTimeInFrontKey = "recordsTimeInFront";

  // Reads the mode; when `startsServices`, runs the start-up steps in order:
  // digest scheduler, helper switch, the pipeline, the digest checks, the
  // per-app volume observation, the observers, the network-path watcher and
  // last the time-in-front recorder.
  AppModel(core::Preferences& defaults, bool startsServices, Hooks hooks, PipelineFactory factory);
  ~AppModel();
  AppModel(const AppModel&) = delete;
  AppModel& operator=(const AppModel&) = delete;

  bool isSimulated() const { return isSimulated_; }
  // A different value is stored, logged and rebuilds the pipeline; the same
  // value changes nothing.
  void setSimulated(bool simulated);

  // Builds or rebuilds the pipeline: the old one's tasks end first, the new
  // one is built, and the old store is flushed last.
  void startServices();
  // The observers stop, then the time-in-front span closes, then the
  // store's current minute is written, then per-app volume stops. The
  // pipeline's tasks are left running.
  void shutdown();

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
  Hooks hooks_;
  PipelineFactory factory_;
  bool isSimulated_ = false;
  std::unique_ptr<RunningPipeline> pipeline_;
  core::Preferences::Subscription perAppVolume_;
};

}  // namespace ombrelith::app
