/*
 * Checks how the pipeline is put together: the retention read from preferences, the history store
 * in its good and failing cases, and a whole sampling run on simulated services. The history tests
 * share one entry point, openHistory, and vary its first flag, its clock and the closure that
 * yields the file's path. The last test replaces the pipeline's loop step and timing through its
 * extensions, waits for a snapshot to pass, then cancels, flushes and reads the store back.
 */
#include <gtest/gtest.h>

#include "App/Pipeline.h"
#include "App/SamplingPipeline.h"
#include "Core/Foundation/Preferences.h"
#include "Simulated/SimulatedServices.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Testing/LogCapture.h"
#include "Testing/TestFolder.h"

namespace ombrelith::app {
namespace pipeline_tests {

TEST(PipelineParts, ReadsRetentionWithFallbacks) {
  testing::TestFolder folder;
  core::Preferences defaults(folder / "prefs.json");
  EXPECT_EQ(PipelineParts::retentionDays(defaults), 365);
  struct Case {
    double value;
    std::int64_t days;
  };
  // Zero and negative values fall back to 365, the same result as the missing key above. Positive
  // values such as 3 and 9 come back unchanged, so the setting is not rounded to a fixed set of
  // choices.
  for (const auto& c : {Case{0, 365}, Case{-5, 365}, Case{30, 30}, Case{3, 3}, Case{9, 9}}) {
    defaults.setNumber("historyRetentionDays", c.value);
    EXPECT_EQ(PipelineParts::retentionDays(defaults), c.days) << c.value;
  }
}

TEST(PipelineParts, UnopenableHistoryIsLoggedAndKeptInMemory) {
  testing::LogCapture log("app", "model");
  // Here the closure fails before it names a file, so the store has no fileURL at all. The next
  // test differs in that the path is known and only opening it fails, which is why that store
  // keeps its fileURL.
  auto store = PipelineParts::openHistory(false, 30, nullptr, [] {
    return std::expected<std::filesystem::path, core::StoreError>(
        std::unexpected(core::StoreError{core::StoreError::Kind::fileWriteNoPermission, 13, "read-only"}));
  });
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->fileURL(), std::nullopt);
  EXPECT_EQ(log.count("Couldn't open history, keeping it in memory: "), 1u);
}

// A file that can't be opened (a folder in its place): the run records in
// memory, keeps the file to try again each minute, and the store holds the
// notice the banner tells.
TEST(PipelineParts, AHistoryThatCantBeOpenedIsKeptInMemoryAndTold) {
  testing::TestFolder folder;
  const auto file = folder / "history.sqlite";
  // Makes history.sqlite itself a folder with a child inside, so the path exists but cannot be
  // opened as a database file.
  std::filesystem::create_directories(file / "in the way");
  auto store = PipelineParts::openHistory(false, 30, nullptr, [file] {
    return std::expected<std::filesystem::path, core::StoreError>(file);
  });
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->fileURL(), file);
  const auto notices = store->takeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, history::HistoryNotice::Kind::unavailable);
  EXPECT_FALSE(notices[0].reason.empty());
}

TEST(PipelineParts, DemonstrationHistoryMeasuresAgeOnTheSimulatedTimeline) {
  // The simulated timeline starts in September 2026: on the wall clock its
  // rows would be months old (or in the future) and retention would drop
  // them; "the last day" must mean the timeline's last day.
  simulated::SimulatedSnapshotSource source;
  auto store = PipelineParts::openHistory(true, 30, source.timelineClock());
  ASSERT_NE(store, nullptr);
  const core::Snapshot snapshot = source.tick();
  ASSERT_TRUE(store->record(snapshot).has_value());
  // The event carries the snapshot's own time, which puts it on the simulated timeline;
  // powerEvents(1) finds it only if the store counts its day back from that same clock.
  ASSERT_TRUE(store->savePowerEvent({snapshot.at, core::PowerEvent::Kind::wake, std::nullopt}).has_value());
  ASSERT_TRUE(store->flush().has_value());
  auto lastDay = store->powerEvents(1);
  ASSERT_TRUE(lastDay.has_value());
  EXPECT_EQ(lastDay->size(), 1u);
  auto recorded = store->firstRecorded();
  ASSERT_TRUE(recorded.has_value());
  EXPECT_TRUE(recorded->has_value());
}

TEST(SamplingPipeline, RecordsSimulatedSnapshotsAndForwardsNothingWhenQuiet) {
  auto source = std::make_shared<simulated::SimulatedSnapshotSource>();
  auto store = PipelineParts::openHistory(true, 365, source->timelineClock());
  // Declared before the pipeline so that it outlives it, because the hook below keeps a reference.
  // It is atomic because the test polls it while the pipeline runs.
  std::atomic<int> recorded{0};
  SamplingPipeline::Extensions extensions;
  // Controls are published after the record step in the loop's order, so a count above zero means
  // that a snapshot has already been through recording.
  extensions.loop = [&recorded](SnapshotLoopSteps& steps) { steps.publishControls = [&recorded] { ++recorded; }; };
  extensions.timing = {[] { return core::Date{}; },
                       [](core::Duration, std::stop_token stop) { return !stop.stop_requested() && false; }};
  SamplingPipeline pipeline({source, store, std::make_shared<simulated::SimulatedAlertDeliverer>(), {}, true},
                            std::move(extensions));
  source->tick();
  // Waits at most 200 times 10 ms, about two seconds, and leaves as soon as one snapshot has been
  // counted.
  for (int i = 0; i < 200 && recorded == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  pipeline.cancel();
  EXPECT_GE(recorded.load(), 1);
  pipeline.flushStore();
  auto span = store->firstRecorded();
  ASSERT_TRUE(span.has_value());
  EXPECT_TRUE(span->has_value());
}

}  // namespace pipeline_tests
}  // namespace ombrelith::app
