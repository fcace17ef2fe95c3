#pragma once

// Turns the running coding-agent sessions into the quarter-hour agent usage
// history and offers long or memory-hungry sessions to the system-wide alert
// rules. The snapshot loop hands it every snapshot; all of its work happens
// at most once per wall-clock minute of snapshot time, however fast the
// snapshots come. One recorder belongs to one pipeline.

#include <functional>
#include <memory>
#include <vector>

#include "Alerts/SystemAlertRules.h"
#include "Core/Developer/AgentSource.h"
#include "Core/Developer/AgentUsage.h"
#include "Core/Records/Snapshot.h"
#include "Core/Records/Stores.h"
#include "Core/Rules/AlertSettings.h"

namespace ombrelith::recorders {

class AgentHistoryRecorder {
 public:
  // Runs the system-wide rules over a batch of facts at a moment (the alert
  // monitor's evaluateSystemRules).
  using SystemRules = std::function<void(const alerts::SystemAlertInputs&, core::Date)>;
  // The alert settings in force now.
  using Settings = std::function<core::AlertSettings()>;

  AgentHistoryRecorder(std::shared_ptr<core::AgentSource> source, Settings settings);

  // The snapshot's time decides the minute; its processes go to the source,
  // which may use them to read less of the system. A history that keeps no agent usage
  // makes the call do nothing beyond spending the minute; without `rules`
  // (no alert monitor) no alert facts are built.
  void record(const core::Snapshot& snapshot, core::HistoryStore& history, const SystemRules& rules);

  // The sessions the two agent rules would look at: those at least the long
  // session threshold (hours) old, or holding at least the memory threshold
  // (bytes), each once and in order; only enabled rules count.
  static std::vector<core::AgentSession> alertCandidates(const std::vector<core::AgentSession>& sessions,
                                                         const core::AlertSettings& settings, core::Date now);

  bool isSeeded() const { return seeded_; }

 private:
  std::shared_ptr<core::AgentSource> source_;
  Settings settings_;
  core::AgentUsageAccumulator usage_;
  bool seeded_ = false;
};

}  // namespace ombrelith::recorders
