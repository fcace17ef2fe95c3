/*
 * Tests how the agent recorder counts minutes of agent use per quarter hour and which sessions it
 * passes on for alerts. A scripted source stands in for the running agents and a fake history
 * keeps what is saved, merged and read. Each test sets these up, sends snapshots at offsets in
 * seconds from one fixed time, then checks the calls and rows that resulted. The last test skips
 * the recorder's state and checks the thresholds directly.
 */
#include <gtest/gtest.h>

#include "FakeHistory.h"
#include "Recorders/AgentHistoryRecorder.h"

namespace ombrelith::recorders {
namespace agent_history_recorder_tests {

// 2026-03-02 10:07:00 UTC: seven minutes into a quarter hour.
constexpr double agentT0 = 1'772'446'020 - core::ReferenceClock::unixOffset;

core::Date agentAt(double offset) { return core::dateFromReference(agentT0 + offset); }

core::Snapshot agentSnapshot(double offset) {
  core::Snapshot snapshot;
  snapshot.at = agentAt(offset);
  return snapshot;
}

// The age is counted back from the fixed start time, not from the snapshot: claude(600) is ten
// minutes old at offset 0 and eleven at offset 60.
core::AgentSession claude(double ageSeconds, std::uint64_t memory = 100'000'000) {
  core::AgentSession session;
  session.pid = 4242;
  session.agent = "Claude Code";
  session.project = "ombrelith";
  session.startedAt = agentAt(-ageSeconds);
  session.cpuPercent = 12;
  session.memoryBytes = memory;
  return session;
}

class ScriptedAgents final : public core::AgentSource {
 public:
  std::vector<core::AgentSession> running;
  bool fails = false;
  int calls = 0;
  std::expected<std::vector<core::AgentSession>, core::SamplingError> sessions() override {
    // Counted before the failure check, so a failed call also shows up as a spent minute.
    ++calls;
    if (fails) return std::unexpected(core::SamplingError::kernel(5));
    return running;
  }
};

// A missing limit turns its rule off; the 0 stored with it is only a filler.
core::AlertSettings agentRules(std::optional<double> hours, std::optional<double> bytes) {
  core::AlertSettings settings = core::AlertSettings::defaults();
  settings.rules[core::AlertRule::agentLongSession] = {hours.has_value(), hours.value_or(0), {}};
  settings.rules[core::AlertRule::agentMemory] = {bytes.has_value(), bytes.value_or(0), {}};
  return settings;
}

// The recorder is built from agents, so agents must be declared before it. Its settings callback
// and the rules both capture this, so a fixture must stay where it was made.
struct AgentRecorderFixture {
  std::shared_ptr<ScriptedAgents> agents = std::make_shared<ScriptedAgents>();
  core::AlertSettings settings = agentRules(2, std::nullopt);
  AgentHistoryRecorder recorder{agents, [this] { return settings; }};
  testing::FakeHistory history;
  std::vector<alerts::SystemAlertInputs> judged;
  AgentHistoryRecorder::SystemRules rules = [this](const alerts::SystemAlertInputs& inputs, core::Date) {
    judged.push_back(inputs);
  };
};

TEST(AgentHistoryRecorder, WorksOncePerMinuteAndContinuesTheStoredQuarter) {
  AgentRecorderFixture f;
  f.agents->running = {claude(600)};
  // Five minutes already stored for this quarter by a run before a restart.
  f.history.storedAgentRows = {{agentAt(-420), "Claude Code", "ombrelith", 5, 60, 90'000'000}};
  // Four snapshots within one minute ask the source once. The stored row starts at 10:00, seven
  // minutes before the start time, so its 5 minutes carry on to 6, and the peak is the larger of
  // 90 and 100 million bytes.
  for (double offset : {0.0, 1.0, 30.0, 59.0}) f.recorder.record(agentSnapshot(offset), f.history, f.rules);
  EXPECT_EQ(f.agents->calls, 1);
  ASSERT_EQ(f.history.agentSaves.size(), 1u);
  EXPECT_TRUE(f.history.agentMerges.empty());
  EXPECT_EQ(f.history.agentSaves[0].at(0).minutes, 6);
  EXPECT_EQ(f.history.agentSaves[0].at(0).peakMemory, 100'000'000u);

  f.recorder.record(agentSnapshot(60), f.history, f.rules);
  EXPECT_EQ(f.agents->calls, 2);
  EXPECT_EQ(f.history.agentReads, 1);  // seeded once
  // A full minute after the first count the next one is due: 6 becomes 7, on the totals in memory.
  EXPECT_EQ(f.history.agentSaves.back().at(0).minutes, 7);
}

TEST(AgentHistoryRecorder, AFailedSeedReadCountsFromZeroAndSavesByMerging) {
  AgentRecorderFixture f;
  f.agents->running = {claude(600)};
  // The stored count cannot be known here, so a plain save could overwrite a larger one. The
  // recorder must merge instead.
  f.history.failReads = true;
  f.recorder.record(agentSnapshot(0), f.history, f.rules);
  f.recorder.record(agentSnapshot(60), f.history, f.rules);
  // The failed read is not tried again: the recorder counts as seeded from then on.
  EXPECT_EQ(f.history.agentReads, 1);
  EXPECT_TRUE(f.recorder.isSeeded());
  EXPECT_TRUE(f.history.agentSaves.empty());
  ASSERT_EQ(f.history.agentMerges.size(), 2u);
  // The second merge carries the running total of 2 minutes, not just the one added since the
  // first.
  EXPECT_EQ(f.history.agentMerges[1].at(0).minutes, 2);
}

TEST(AgentHistoryRecorder, NoSessionsSpendTheMinuteWithoutSavingOrJudging) {
  // An empty list and a failing source must act alike: the minute is used up, so the snapshot ten
  // seconds later does not ask again.
  for (bool fails : {false, true}) {
    AgentRecorderFixture f;
    f.agents->fails = fails;
    f.recorder.record(agentSnapshot(0), f.history, f.rules);
    f.recorder.record(agentSnapshot(10), f.history, f.rules);
    EXPECT_EQ(f.agents->calls, 1) << fails;
    EXPECT_TRUE(f.history.agentSaves.empty() && f.history.agentMerges.empty()) << fails;
    EXPECT_TRUE(f.judged.empty()) << fails;
  }
}

TEST(AgentHistoryRecorder, AHistoryWithoutAgentRowsIsLeftAlone) {
  AgentRecorderFixture f;
  f.agents->running = {claude(3 * 3600.0)};
  testing::BareHistory bare;
  f.recorder.record(agentSnapshot(0), bare, f.rules);
  // The session is three hours old and would break the two-hour rule, yet the source is not even
  // asked when the history cannot hold agent rows.
  EXPECT_EQ(f.agents->calls, 0);
  EXPECT_TRUE(f.judged.empty());
}

TEST(AgentHistoryRecorder, LongAndHeavySessionsReachTheSystemRules) {
  AgentRecorderFixture f;
  // Exactly two hours against a limit of two, so this also relies on equality counting.
  f.agents->running = {claude(2 * 3600.0)};
  f.recorder.record(agentSnapshot(0), f.history, f.rules);
  ASSERT_EQ(f.judged.size(), 1u);
  EXPECT_EQ(f.judged[0].agentSessions, f.agents->running);
  // Only the agent facts are set.
  auto only = f.judged[0];
  // With the sessions cleared the rest must equal a default value, which catches any other field
  // the recorder might set.
  only.agentSessions.clear();
  EXPECT_EQ(only, alerts::SystemAlertInputs{});

  // Without an alert monitor the usage is still saved.
  f.recorder.record(agentSnapshot(60), f.history, nullptr);
  EXPECT_EQ(f.judged.size(), 1u);
  EXPECT_EQ(f.history.agentSaves.size(), 2u);
}

TEST(AgentHistoryRecorder, CandidateThresholds) {
  struct Case {
    const char* name;
    double age;
    std::uint64_t memory;
    std::optional<double> hours, bytes;
    bool candidate;
  };
  // Comparisons with NaN are false, so such a threshold must select nothing, however old or large
  // the session is.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"two hours at threshold 2 (equality counts)", 7200, 1, 2, std::nullopt, true},
      {"two hours at threshold 2.5", 7200, 1, 2.5, std::nullopt, false},
      {"memory at the threshold", 60, 8'000'000'000, std::nullopt, 8e9, true},
      {"memory below it", 60, 7'999'999'999, std::nullopt, 8e9, false},
      {"both hold: once", 7200, 8'000'000'000, 1, 1e9, true},
      {"both rules off", 1e6, 1'000'000'000'000, std::nullopt, std::nullopt, false},
      {"threshold not a number", 1e6, 1'000'000'000'000, nan, nan, false},
  };
  for (const auto& c : cases) {
    const auto found =
        AgentHistoryRecorder::alertCandidates({claude(c.age, c.memory)}, agentRules(c.hours, c.bytes), agentAt(0));
    EXPECT_EQ(found.size(), c.candidate ? 1u : 0u) << c.name;
  }
}

}  // namespace agent_history_recorder_tests
}  // namespace ombrelith::recorders
