/*
 * Takes snapshots from a stream on a thread of its own and puts each through a fixed series of
 * optional steps. History and the alert rules come first, then the recorders and publishers. Heat
 * and runaway detection keep state between snapshots, so snapshots must come in order and from one
 * thread. Alerts are forwarded by a similar loop on another thread.
 */
#include "App/SnapshotLoop.h"

#include "Core/Foundation/Log.h"

namespace ombrelith::app {

SnapshotLoop::SnapshotLoop(SnapshotLoopSteps steps) : steps_(std::move(steps)) {}

void SnapshotLoop::process(const core::Snapshot& snapshot) {
  auto& s = steps_;
  const std::optional<std::string> frontmost = s.frontmostApp ? s.frontmostApp() : std::nullopt;
  if (s.record) {
    // A failed write is logged and the remaining steps still run, so alerts don't depend on the
    // history.
    if (auto recorded = s.record(snapshot); !recorded) {
      core::logger("app", "model")->error("History record failed: {}", recorded.error().describe());
    }
  }
  if (s.evaluate) s.evaluate(snapshot, frontmost);
  if (s.updateProjects) s.updateProjects(snapshot);
  if (s.observeHotspot) s.observeHotspot(snapshot);
  if (s.recordActivity) s.recordActivity(snapshot);
  if (s.considerWidget) s.considerWidget(snapshot);

  const core::AlertSettings settings = s.alertSettings ? s.alertSettings() : core::AlertSettings{};
  if (auto heat = heat_.inputs(snapshot, settings.settings(core::AlertRule::overheating).threshold)) {
    if (s.evaluateSystemRules) s.evaluateSystemRules(*heat, snapshot.at);
  }
  // Read again, so a change made since the heat check already counts here.
  const core::AlertSettings current = s.alertSettings ? s.alertSettings() : core::AlertSettings{};
  // Minutes to seconds: a threshold of 10 gives 600.
  const double stuckAfter = current.settings(core::AlertRule::runawayProcess).threshold * 60.0;
  // Called on every snapshot, even with nobody to report to, because it builds on what it saw
  // earlier.
  auto findings = runaways_.observe(snapshot, stuckAfter);
  if (!findings.empty() && s.evaluateSystemRules) {
    alerts::SystemAlertInputs inputs;
    inputs.runaways = s.runawayReports ? s.runawayReports(findings, snapshot) : std::vector<core::RunawayReport>{};
    s.evaluateSystemRules(inputs, snapshot.at);
  }

  if (s.agentRecorder) s.agentRecorder->observe(snapshot);
  if (s.networkRecorder) s.networkRecorder->observe(snapshot);
  if (s.observeSensors) s.observeSensors(snapshot.at);
  if (s.catchUpNotifications) s.catchUpNotifications(snapshot.at);
  if (s.buildRecorder) s.buildRecorder->observe(snapshot);
  if (s.publishControls) s.publishControls();
  if (s.todayUpdater) s.todayUpdater->observe(snapshot);
}

void SnapshotLoop::run(core::LatestValueStream<core::SharedSnapshot>& stream) {
  while (auto snapshot = stream.next()) {
    // A null snapshot is skipped; only the end of the stream ends the loop.
    if (*snapshot) process(**snapshot);
  }
}

SnapshotLoopTask::SnapshotLoopTask(core::SnapshotSource& source, SnapshotLoopSteps steps)
    : stream_(source.snapshots()), loop_(std::move(steps)), thread_([this] { loop_.run(stream_); }) {}

SnapshotLoopTask::~SnapshotLoopTask() { cancel(); }

void SnapshotLoopTask::cancel() { stream_.cancel(); }

AlertForwarding::AlertForwarding(alerts::AlertMonitor& monitor, std::function<void(core::Alert)> deliver)
    : stream_(monitor.alerts()), deliver_(std::move(deliver)), thread_([this] {
        while (auto alert = stream_.next()) deliver_(std::move(*alert));
      }) {}

AlertForwarding::~AlertForwarding() = default;

}  // namespace ombrelith::app
