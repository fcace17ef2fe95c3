#pragma once

// One running pipeline: a snapshot source, a history store and an alert
// monitor, with the snapshot loop, the alert forwarding and the system
// checks. The steps that need only these three are filled here; the caller
// adds the interface's and the recorders' slots before the tasks start.

#include <functional>
#include <memory>
#include <mutex>

#include "Alerts/AlertMonitor.h"
#include "App/AppModel.h"
#include "App/SnapshotLoop.h"
#include "App/SystemChecks.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/SnapshotSource.h"
#include "History/SQLiteHistoryStore.h"

namespace ombrelith::app {

class SamplingPipeline final : public RunningPipeline {
 public:
  struct Parts {
    std::shared_ptr<core::SnapshotSource> source;
    std::shared_ptr<history::SQLiteHistoryStore> store;
    std::shared_ptr<core::AlertDeliverer> deliverer;
    core::AlertSettings settings;
    bool isSimulated = false;
  };
  // Adds the caller's slots to the steps filled from the three parts.
  struct Extensions {
    std::function<void(SnapshotLoopSteps&)> loop;
    std::function<void(SystemCheckSources&)> checks;
    std::function<void(core::Alert)> forward;  // each fired alert, on the forwarding thread
    SystemChecks::Timing timing = SystemChecks::Timing::live();
    std::optional<core::LocalCalendar> calendar;  // the system's current one at each use when absent
  };

  SamplingPipeline(Parts parts, Extensions extensions);
  ~SamplingPipeline() override;

  void cancel() override;
  void flushStore() override;
  void setAlertSettings(const core::AlertSettings& settings) override;
  void evaluateSystemRules(const alerts::SystemAlertInputs& inputs, core::Date now) override;

  const std::shared_ptr<core::SnapshotSource>& source() const { return source_; }
  const std::shared_ptr<history::SQLiteHistoryStore>& store() const { return store_; }
  alerts::AlertMonitor& monitor() { return *monitor_; }
  core::AlertSettings alertSettings() const;
  // The system checks' slots nobody filled (SystemCheckSources::unset).
  const std::vector<std::string>& unsetCheckSources() const { return unsetCheckSources_; }

 private:
  core::LocalCalendar calendar() const;
  SnapshotLoopSteps loopSteps();
  SystemCheckSources checkSources();

  const std::shared_ptr<core::SnapshotSource> source_;
  const std::shared_ptr<history::SQLiteHistoryStore> store_;
  const bool isSimulated_;
  const std::optional<core::LocalCalendar> calendar_;
  mutable std::mutex settingsMutex_;
  core::AlertSettings settings_;
  std::vector<std::string> unsetCheckSources_;
  // Declared before the monitor, so the monitor goes first and ends its stream.
  std::unique_ptr<AlertForwarding> forwarding_;
  std::unique_ptr<alerts::AlertMonitor> monitor_;
  std::unique_ptr<SystemChecksTask> checks_;
  std::unique_ptr<SnapshotLoopTask> loop_;
};

}  // namespace ombrelith::app
