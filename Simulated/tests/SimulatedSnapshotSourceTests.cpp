/*
 * Checks the source that produces the demonstration snapshots, both when ticked by hand and when
 * its own loop runs for subscribers. A snapshot's place on the timeline is the number of earlier
 * ticks times the current interval, and most expected times below follow from that. The loop runs
 * only while somebody is subscribed, so tests that call tick() alone have no second thread moving
 * the count. The last test feeds a simulated day into the real SQLite history store to show that
 * the two agree about time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

#include "History/SQLiteHistoryStore.h"
#include "Simulated/SimulatedSnapshotSource.h"

namespace ombrelith::simulated {
namespace snapshot_source_tests {

using namespace std::chrono_literals;

// Seconds since the start of the timeline, so that expectations read as tick count times interval.
double secondsOnTimeline(core::Date at) {
  return core::ReferenceClock::toUnixSeconds(at) - SimulatedSnapshotSource::timelineStartUnixSeconds;
}

TEST(SimulatedSnapshotSource, TheFirstSnapshotIsTheWorkedOne) {
  SimulatedSnapshotSource source;
  const core::Snapshot first = source.tick();
  EXPECT_EQ(core::ReferenceClock::toUnixSeconds(first.at), 1'790'000'000.0);
  // Ten seconds is the pace in force until setCadence is called.
  EXPECT_EQ(first.interval, core::Duration(10s));
  // 792,000 s is 9 days and 4 hours, the uptime at the start of the timeline.
  EXPECT_EQ(first.system.uptime, core::Duration(792'000s));
  EXPECT_EQ(first.apps.size(), 8u);
  EXPECT_EQ(first.processCount, 28);
  EXPECT_TRUE(first.systemPIDs.empty());

  std::vector<std::int32_t> expected;
  // First pid and number of processes for each of the eight apps. The counts add up to the 28
  // expected above, and the comparison also fixes the order of the process list.
  const std::vector<std::pair<std::int32_t, int>> runs{{400, 4}, {500, 3}, {600, 4},  {700, 4},
                                                       {800, 5}, {900, 3}, {1000, 1}, {1100, 4}};
  for (auto [firstPID, count] : runs)
    for (int k = 0; k < count; ++k) expected.push_back(firstPID + k);
  std::vector<std::int32_t> pids;
  for (const auto& process : first.processes) pids.push_back(process.pid);
  EXPECT_EQ(pids, expected);

  ASSERT_TRUE(first.system.gpu);
  EXPECT_EQ(first.system.gpu->name, "AMD Radeon 780M Graphics");
  ASSERT_TRUE(first.system.battery);
  EXPECT_EQ(first.system.battery->percent, 84);
  EXPECT_EQ(first.apps[7].app.id, "system");
}

TEST(SimulatedSnapshotSource, AppSharesAddUpToTheMachine) {
  SimulatedSnapshotSource source;
  for (int i = 0; i < 3; ++i) {
    const core::Snapshot snapshot = source.tick();
    double cpu = 0, gpu = 0;
    for (const auto& app : snapshot.apps) {
      cpu += app.cpuPercent;
      gpu += app.gpuPercent.value_or(0);
    }
    EXPECT_NEAR(cpu, snapshot.system.cpu.totalPercent, 1e-9);
    // The apps account for 85 % of the graphics load, unlike the CPU, where they account for all
    // of it. An app without a graphics figure counts as 0.
    EXPECT_NEAR(gpu, 0.85 * snapshot.system.gpu->utilizationPercent, 1e-9);
    // Each app's processes share its figures evenly.
    double safari = 0;
    for (const auto& process : snapshot.processes)
      if (process.app == "org.mozilla.firefox") safari += process.cpuPercent;
    EXPECT_NEAR(safari, snapshot.apps[0].cpuPercent, 1e-9);
  }
}

TEST(SimulatedSnapshotSource, SameSeedAndCadencesGiveTheSameSnapshots) {
  SimulatedSnapshotSource a, b;
  for (int i = 0; i < 4; ++i) {
    // The cadence is part of the input: both sources change it before the same tick, the third,
    // since a change at different ticks would give different timestamps and intervals.
    if (i == 2) {
      a.setCadence(core::SamplingCadence::visible);
      b.setCadence(core::SamplingCadence::visible);
    }
    EXPECT_EQ(a.tick(), b.tick());
  }
}

TEST(SimulatedSnapshotSource, AFasterPaceStepsTheTimelineBack) {
  SimulatedSnapshotSource source;
  core::Snapshot last;
  for (int i = 0; i < 100; ++i) last = source.tick();
  // The hundredth tick has 99 before it, so it lies at 99 × 10 = 990 s.
  EXPECT_EQ(secondsOnTimeline(last.at), 990);
  source.setCadence(core::SamplingCadence::visible);
  const core::Snapshot next = source.tick();
  // The whole count is multiplied by the new interval: 100 × 1 s = 100 s, which is 890 s earlier
  // than the last snapshot. Code that reads the timeline must therefore cope with time going
  // backwards after a change of pace. Uptime follows the same position, 792,000 + 100.
  EXPECT_EQ(secondsOnTimeline(next.at), 100);
  EXPECT_EQ(next.interval, core::Duration(1s));
  EXPECT_EQ(next.system.uptime, core::Duration(792'100s));
}

TEST(SimulatedSnapshotSource, WithoutABatteryOnlyTheBatteryGoes) {
  // Both use the same seed, so leaving the battery out must not shift the values of the other
  // readings.
  SimulatedSnapshotSource with(1449, true), without(1449, false);
  const core::Snapshot a = with.tick();
  const core::Snapshot b = without.tick();
  EXPECT_FALSE(b.system.battery);
  EXPECT_EQ(a.apps, b.apps);
  EXPECT_EQ(a.processes, b.processes);
}

TEST(SimulatedSnapshotSource, TheTimelineClockFollowsTheLatestSnapshot) {
  std::function<core::Date()> clock;
  {
    SimulatedSnapshotSource source;
    clock = source.timelineClock();
    // Before any tick the clock already answers with the start of the timeline.
    EXPECT_EQ(secondsOnTimeline(clock()), 0);
    source.tick();
    source.tick();
    // Two ticks were made, and the second lies at 1 × 10 s.
    EXPECT_EQ(secondsOnTimeline(clock()), 10);
  }
  // The clock outlives the source and stays where it was.
  EXPECT_EQ(secondsOnTimeline(clock()), 10);
}

TEST(SimulatedSnapshotSource, SubscribersGetTheLatestAndTheLoopStopsWhenTheyLeave) {
  SimulatedSnapshotSource source;
  EXPECT_FALSE(source.isRunning());  // nothing runs before a subscription
  source.tick();                     // a snapshot exists before anyone subscribes
  {
    bool waitingAtOnce = false;
    // The stream lives in this inner block because its destruction is what ends the subscription
    // and lets the loop stop.
    auto stream = source.snapshots([&] { waitingAtOnce = true; });
    EXPECT_TRUE(waitingAtOnce);  // told before subscribing returned, so before the loop's tick
    EXPECT_TRUE(source.isRunning());
    // The loop's first tick follows without a pause.
    std::optional<core::SharedSnapshot> seen;
    for (int i = 0; i < 100; ++i) {
      // The stream may first hand out the snapshot at 0 that was made before subscribing, so only
      // the one at 10 s proves that the loop has ticked. Polling gives up after about 5 seconds
      // (100 × 50 ms).
      if (auto value = stream.tryNext(); value && secondsOnTimeline((*value)->at) == 10) {
        seen = value;
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(seen);
  }
  // With nobody left the loop ends during its ten-second pause, without
  // another tick; a direct tick still works and goes on from there.
  for (int i = 0; i < 50 && source.isRunning(); ++i) std::this_thread::sleep_for(50ms);
  // The wait above lasts about 2.5 seconds at most, far less than the ten-second pause, so the
  // loop must have been woken from it and not merely have run out.
  EXPECT_FALSE(source.isRunning());
  source.setCadence(core::SamplingCadence::visible);
  const core::Snapshot next = source.tick();
  EXPECT_EQ(next.interval, core::Duration(1s));
  // Two ticks came before, one by hand and one by the loop, so this one lies at 2 × 1 s. A further
  // tick by the loop would have made it 3.
  EXPECT_EQ(secondsOnTimeline(next.at), 2);

  // A new subscriber starts from that snapshot.
  auto again = source.snapshots();
  auto first = again.next();
  ASSERT_TRUE(first && *first);
  // Not an exact match, since the restarted loop may already have ticked past 2.
  EXPECT_GE(secondsOnTimeline((*first)->at), 2);
}

TEST(SimulatedSnapshotSource, ADemonstrationHistoryKeepsASimulatedDayThroughRetention) {
  SimulatedSnapshotSource source;
  // The store takes its time from the source's timeline. With the system clock, retention would
  // measure the age of the samples against an unrelated date.
  auto store = history::SQLiteHistoryStore::create(std::nullopt, 1, source.timelineClock(), core::LocalCalendar("UTC"));
  ASSERT_TRUE(store) << store.error().describe();
  // A day of idle ticks, ten seconds apart: every hour of it runs retention.
  constexpr int ticksPerDay = 8'640;
  for (int i = 0; i < ticksPerDay; ++i) ASSERT_TRUE((*store)->record(source.tick()));
  ASSERT_TRUE((*store)->flush());
  ASSERT_TRUE((*store)->applyRetention(source.timelineClock()()));
  const auto day = (*store)->series(core::Metric::cpu, std::nullopt, core::HistoryRange::h24);
  ASSERT_TRUE(day);
  EXPECT_EQ(day->size(), 1'440u);  // every minute of the simulated day is still there
}

}  // namespace snapshot_source_tests
}  // namespace ombrelith::simulated
