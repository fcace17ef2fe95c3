#pragma once

// The app's heartbeat: every snapshot the pipeline's source publishes passes,
// one step after the other and always in the same order, through the history
// store, the alert engine, the project monitor, the hotspot and recording
// models, the widget feed, the heat and runaway checks, the recorders, the
// controls file and the today figures. And the forwarding of fired alerts
// into the interface hub.
//
// Each step is a slot the pipeline fills; an empty slot is a step that does
// not run in this mode (no project monitor in the demonstration mode, no
// widget feed without its folder...). The loop runs on a thread of its own
// and subscribes to the newest-only stream, so a slow iteration skips to the
// newest snapshot and never holds the sampler up.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Alerts/AlertMonitor.h"
#include "Alerts/SystemAlertRules.h"
#include "Core/Foundation/Date.h"
#include "Core/Records/Snapshot.h"
#include "Core/Records/SnapshotSource.h"
#include "Core/Records/StoreError.h"
#include "Core/Rules/AlertSettings.h"
#include "Core/Slowdown/RunawayWatch.h"

namespace ombrelith::app {

// What the recorders that follow snapshots (coding agents, network, sensor
// use, builds and tests, today's widget figures) offer the loop: one call per
// snapshot, on the loop's thread, handling its own store errors.
class SnapshotObserver {
 public:
  virtual ~SnapshotObserver() = default;
  virtual void observe(const core::Snapshot& snapshot) = 0;
};

struct SnapshotLoopSteps {
  using SnapshotStep = std::function<void(const core::Snapshot&)>;

  // 1. The frontmost app's id when the snapshot arrives.
  std::function<std::optional<std::string>()> frontmostApp;
  // 2. Recording; a failure is logged and the snapshot goes on.
  std::function<std::expected<void, core::StoreError>(const core::Snapshot&)> record;
  // 3. The per-app alert rules.
  std::function<void(const core::Snapshot&, const std::optional<std::string>& frontmost)> evaluate;
  // 4. The project monitor (live only).
  SnapshotStep updateProjects;
  // 5. The running metered-network session.
  SnapshotStep observeHotspot;
  // 6. An activity recording, while one runs.
  SnapshotStep recordActivity;
  // 7. The widget feed (live, with its folder).
  SnapshotStep considerWidget;
  // 8 and 9. The settings now, and the system rules for heat and runaways.
  std::function<core::AlertSettings()> alertSettings;
  std::function<void(const alerts::SystemAlertInputs&, core::Date)> evaluateSystemRules;
  std::function<std::vector<core::RunawayReport>(const std::vector<core::RunawayWatch::Finding>&,
                                                 const core::Snapshot&)>
      runawayReports;
  // 10. The coding-agent recorder.
  std::shared_ptr<SnapshotObserver> agentRecorder;
  // 11. The network recorder (live only).
  std::shared_ptr<SnapshotObserver> networkRecorder;
  // 12. Sensor use (live only), at the snapshot's time.
  std::function<void(core::Date)> observeSensors;
  // 13. The notification log (live only), caught up to the snapshot's time.
  std::function<void(core::Date)> catchUpNotifications;
  // 14. The build and test recorder (live only).
  std::shared_ptr<SnapshotObserver> buildRecorder;
  // 15. The controls file, with Stay Awake's state (it writes only on change).
  std::function<void()> publishControls;
  // 16. Today's widget figures (live, with the widget feed).
  std::shared_ptr<SnapshotObserver> todayUpdater;
};

class SnapshotLoop {
 public:
  explicit SnapshotLoop(SnapshotLoopSteps steps);

  // One snapshot through every step, in order.
  void process(const core::Snapshot& snapshot);
  // Takes snapshots from the stream until it ends.
  void run(core::LatestValueStream<core::SharedSnapshot>& stream);

 private:
  SnapshotLoopSteps steps_;
  alerts::HeatCheck heat_;
  core::RunawayWatch runaways_;
};

// A loop that runs on its own thread over a subscription to the source.
// Destroying it ends the subscription; the snapshot in hand is finished
// first.
class SnapshotLoopTask {
 public:
  SnapshotLoopTask(core::SnapshotSource& source, SnapshotLoopSteps steps);
  ~SnapshotLoopTask();
  SnapshotLoopTask(const SnapshotLoopTask&) = delete;
  SnapshotLoopTask& operator=(const SnapshotLoopTask&) = delete;

  void cancel();

 private:
  core::LatestValueStream<core::SharedSnapshot> stream_;
  SnapshotLoop loop_;
  std::jthread thread_;
};

// Moves every alert the monitor fires to `deliver` in firing order, on a
// thread of its own, until the monitor is gone (its stream then ends). The
// monitor must therefore be destroyed before this: the pipeline declares
// its forwarding ahead of its monitor.
class AlertForwarding {
 public:
  AlertForwarding(alerts::AlertMonitor& monitor, std::function<void(core::Alert)> deliver);
  ~AlertForwarding();
  AlertForwarding(const AlertForwarding&) = delete;
  AlertForwarding& operator=(const AlertForwarding&) = delete;

 private:
  alerts::AlertStream stream_;
  std::function<void(core::Alert)> deliver_;
  std::jthread thread_;
};

}  // namespace ombrelith::app
