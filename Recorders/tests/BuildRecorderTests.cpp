/*
 * Tests how the build recorder turns the processes seen in successive snapshots into saved runs. A
 * scripted probe lists the compilers and tests for each second, and a fake history collects the
 * runs. Compiler runs end when their processes stay away long enough or at flush(), while test
 * runs end with their process's exit. The last test covers which recorder current() gives.
 */
#include <gtest/gtest.h>

#include "FakeHistory.h"
#include "Recorders/BuildRecorder.h"

namespace ombrelith::recorders {
namespace build_recorder_tests {

core::Snapshot buildSnapshot(double at) {
  core::Snapshot snapshot;
  snapshot.at = core::dateFromReference(800'000'000 + at);
  snapshot.interval = std::chrono::seconds(1);
  return snapshot;
}

// Answers what each snapshot time was scripted to show.
class ScriptedProbe final : public BuildProbe {
 public:
  // Keyed by seconds after the base time. The times are whole numbers, which a double holds
  // exactly, so the lookup by subtraction finds its key.
  std::map<double, std::vector<core::CompilerProcess>> compilersAt;
  std::map<double, std::vector<core::TestProcess>> testsAt;
  std::map<std::int32_t, core::ProcessExit> pendingExits;
  std::vector<std::int32_t> watched;

  std::vector<core::CompilerProcess> compilers(const core::Snapshot& s) override {
    // A time without an entry yields an empty list, which means nothing was running.
    return compilersAt[core::referenceSeconds(s.at) - 800'000'000];
  }
  std::vector<core::TestProcess> tests(const core::Snapshot& s) override {
    return testsAt[core::referenceSeconds(s.at) - 800'000'000];
  }
  void watch(std::int32_t pid) override { watched.push_back(pid); }
  // Exchanging with an empty map hands each exit out once, so a later snapshot does not see it
  // again.
  std::map<std::int32_t, core::ProcessExit> takeExits() override { return std::exchange(pendingExits, {}); }
};

core::CompilerProcess rustc(std::int32_t pid, const char* project) {
  return {pid, "rustc", std::string(project), 100, 500'000'000};
}

TEST(BuildRecorder, FinishedBuildsOfTwoProjectsAreSavedAndOpenOnesAtFlush) {
  auto probe = std::make_unique<ScriptedProbe>();
  // Alpha and beta are last seen at 10 and gamma runs from 11 to 40. That leaves the first two
  // unseen for 30 seconds by the last snapshot, while gamma is still running.
  for (double t = 0; t <= 10; ++t) probe->compilersAt[t] = {rustc(10, "alpha"), rustc(11, "beta")};
  for (double t = 11; t <= 40; ++t) probe->compilersAt[t] = {rustc(12, "gamma")};
  BuildRecorder recorder(std::move(probe));
  EXPECT_EQ(BuildRecorder::current(), &recorder);
  testing::FakeHistory history;
  for (double t = 0; t <= 40; ++t) recorder.record(buildSnapshot(t), history);
  // alpha and beta went unseen for longer than the gap: two runs.
  ASSERT_EQ(history.runs.size(), 2u);
  EXPECT_EQ(history.runs[0].project, "alpha");
  EXPECT_EQ(history.runs[1].project, "beta");
  // gamma is still open at quit: flushed.
  recorder.flush();
  ASSERT_EQ(history.runs.size(), 3u);
  EXPECT_EQ(history.runs[2].project, "gamma");
}

TEST(BuildRecorder, WithoutAnySnapshotFlushSavesNothing) {
  auto probe = std::make_unique<ScriptedProbe>();
  BuildRecorder recorder(std::move(probe));
  recorder.flush();  // no store known: nothing to do, and no crash
  testing::BareHistory bare;
  recorder.record(buildSnapshot(0), bare);  // a history without runs is ignored
  recorder.flush();
  SUCCEED();
}

TEST(BuildRecorder, TestRunsEndWithTheirExitAndStayOpenAtQuit) {
  auto probe = std::make_unique<ScriptedProbe>();
  // The probe moves into the recorder below. This pointer still reaches it, but only while the
  // recorder lives.
  auto* script = probe.get();
  // Cargo starts one second before the first snapshot and pytest exactly at the snapshot of second
  // 5.
  const core::TestProcess cargo{77, core::dateFromReference(800'000'000 - 1), "cargo test", "alpha", false, false};
  const core::TestProcess pytest{78, core::dateFromReference(800'000'000 + 5), "pytest", "beta", false, false};
  for (double t = 0; t <= 5; ++t) script->testsAt[t] = {cargo};
  // Appends, so second 5 shows both processes and seconds 6 to 9 only pytest.
  for (double t = 5; t <= 9; ++t) script->testsAt[t].push_back(pytest);
  BuildRecorder recorder(std::move(probe));
  testing::FakeHistory history;
  for (double t = 0; t <= 5; ++t) recorder.record(buildSnapshot(t), history);
  EXPECT_EQ(script->watched.front(), 77);
  // cargo exits between two snapshots with status 0.
  script->pendingExits[77] = {core::dateFromReference(800'000'000 + 5.5), 0};
  recorder.record(buildSnapshot(6), history);
  ASSERT_EQ(history.runs.size(), 1u);
  EXPECT_EQ(history.runs[0].kind, core::BuildRun::Kind::test);
  EXPECT_EQ(history.runs[0].tool, "cargo test");
  EXPECT_TRUE(history.runs[0].outcome.has_value());
  for (double t = 7; t <= 9; ++t) recorder.record(buildSnapshot(t), history);
  recorder.flush();  // pytest is still running: not closed at quit
  EXPECT_EQ(history.runs.size(), 1u);
}

TEST(BuildRecorder, CurrentFollowsTheNewestLiveRecorder) {
  auto first = std::make_unique<BuildRecorder>(std::make_unique<ScriptedProbe>());
  {
    BuildRecorder second(std::make_unique<ScriptedProbe>());
    EXPECT_EQ(BuildRecorder::current(), &second);
  }
  // The first recorder is still alive, but current() does not go back to it once the newer one is
  // gone.
  EXPECT_EQ(BuildRecorder::current(), nullptr);
  first.reset();
  EXPECT_EQ(BuildRecorder::current(), nullptr);
}

}  // namespace build_recorder_tests
}  // namespace ombrelith::recorders
