#include "Recorders/AgentHistoryRecorder.h"

#include <utility>

#include "Core/Developer/AgentHistoryStore.h"

namespace ombrelith::recorders {

AgentHistoryRecorder::AgentHistoryRecorder(std::shared_ptr<core::AgentSource> source, Settings settings)
    : source_(std::move(source)), settings_(std::move(settings)) {}

void AgentHistoryRecorder::record(const core::Snapshot& snapshot, core::HistoryStore& history,
                                  const SystemRules& rules) {
  const core::Date now = snapshot.at;
  if (!usage_.isNewMinute(now)) return;
  auto* store = dynamic_cast<core::AgentHistoryStore*>(&history);
  if (store == nullptr) return;

  if (!seeded_) {
    // A restart within a quarter hour continues the quarter's stored counts
    // instead of writing over them. When they cannot be read the quarter is
    // saved by merging, so the stored minutes are never lowered either.
    seeded_ = true;
    const core::Date quarter = core::AgentUsageAccumulator::quarterOf(now);
    if (auto stored = store->agentUsage(quarter, quarter + std::chrono::duration<double>(900)))
      usage_.seed(*stored, now);
    else
      usage_.seedFailed(now);
  }

  std::vector<core::AgentSession> sessions;
  if (source_)
    if (auto running = source_->sessionsAmong(snapshot)) sessions = std::move(*running);

  const auto rows = usage_.add(sessions, now);
  if (!rows.empty()) {
    // A failed save is retried by the next minute with sessions, which saves
    // the whole quarter again.
    if (usage_.savesByMerging())
      (void)store->mergeAgentUsage(rows);
    else
      (void)store->saveAgentUsage(rows);
  }

  if (!rules || sessions.empty()) return;
  auto candidates = alertCandidates(sessions, settings_ ? settings_() : core::AlertSettings::defaults(), now);
  if (candidates.empty()) return;
  alerts::SystemAlertInputs inputs;
  inputs.agentSessions = std::move(candidates);
  rules(inputs, now);
}

std::vector<core::AgentSession> AgentHistoryRecorder::alertCandidates(const std::vector<core::AgentSession>& sessions,
                                                                      const core::AlertSettings& settings,
                                                                      core::Date now) {
  const auto longSession = settings.settings(core::AlertRule::agentLongSession);
  const auto memory = settings.settings(core::AlertRule::agentMemory);
  std::vector<core::AgentSession> found;
  if (!longSession.isEnabled && !memory.isEnabled) return found;
  for (const auto& session : sessions) {
    const double age = core::referenceSeconds(now) - core::referenceSeconds(session.startedAt);
    // Written so that a threshold that is not a number never holds.
    const bool isLong = longSession.isEnabled && longSession.threshold * 3'600 <= age;
    const bool isHeavy = memory.isEnabled && memory.threshold <= static_cast<double>(session.memoryBytes);
    if (isLong || isHeavy) found.push_back(session);
  }
  return found;
}

}  // namespace ombrelith::recorders
