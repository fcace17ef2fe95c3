/*
 * Checks the watch that spots runtime processes stuck on a full core or steadily gaining memory.
 * Snapshots are fed in one after another, and the watch carries its state from one to the next, so
 * their times and order decide the outcome. The second argument is how many seconds a process must
 * stay busy before it is reported. CPU figures are shares of the whole machine: on the default 8
 * cores, 12.5 % is one full core.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Core/Records/Snapshot.h"
#include "Core/Slowdown/RunawayWatch.h"

namespace ombrelith::core {
namespace runaway_watch_tests {

using Stuck = RunawayWatch::Stuck;
using Leaking = RunawayWatch::Leaking;

ProcessSample runtimeProcess(std::int32_t pid, std::string name, double cpu, std::uint64_t footprint = 0) {
  // The app name is built before name is moved from, because the initializers in braces run in the
  // order written.
  return ProcessSample{
      .pid = pid, .app = "app." + name, .name = std::move(name), .cpuPercent = cpu, .footprintBytes = footprint};
}

// The length of the per-core list is what tells the watch how many cores there are; 0 gives an
// empty list, a machine whose core count is unknown.
Snapshot runtimeSnapshot(double second, std::vector<ProcessSample> processes, int cores = 8) {
  Snapshot s;
  s.at = dateFromReference(second);
  s.system.cpu.perCorePercent.assign(static_cast<std::size_t>(cores), 0);
  s.processes = std::move(processes);
  return s;
}

TEST(RunawayWatch, WatchesRuntimeNamesExactly) {
  // Case matters and differs by name: "Python" is watched beside "python", but "Node" is not. A
  // version may follow python, while "nodejs" is not taken for node.
  for (const char* name : {"node", "bun", "beam.smp", "gunicorn", "python", "python3.12", "Python"})
    EXPECT_TRUE(RunawayWatch::watches(name)) << name;
  for (const char* name : {"nodejs", "Node", "PYTHON3", "xpython", ""})
    EXPECT_FALSE(RunawayWatch::watches(name)) << name;
}

TEST(RunawayWatch, BusyMeansAFullCoreAndIsReportedOnceAfterStuckAfter) {
  struct BusyCase {
    int cores;
    double cpu;
    bool busy;
  };
  // On 8 cores 12.5 % is a full core and 10 % is 0.8 of one. With no core list, 95 is busy and 85
  // is not.
  for (const auto& c :
       {BusyCase{8, 12.5, true}, BusyCase{8, 10, false}, BusyCase{0, 95, true}, BusyCase{0, 85, false}}) {
    RunawayWatch watch;
    // A limit of 0 seconds reports a busy process in its first snapshot, so the result shows the
    // busy test alone.
    const auto found = watch.observe(runtimeSnapshot(0, {runtimeProcess(1, "node", c.cpu)}, c.cores), 0);
    EXPECT_EQ(found.size(), c.busy ? 1u : 0u) << c.cores << " " << c.cpu;
  }

  RunawayWatch watch;
  EXPECT_TRUE(watch.observe(runtimeSnapshot(0, {runtimeProcess(1, "node", 50)}), 100).empty());
  EXPECT_TRUE(watch.observe(runtimeSnapshot(60, {runtimeProcess(1, "node", 50)}), 100).empty());
  // Exactly 100 s after the first snapshot: reaching the limit is enough, it need not be passed.
  const auto found = watch.observe(runtimeSnapshot(100, {runtimeProcess(1, "node", 50)}), 100);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], (RunawayWatch::Finding{1, "node", "app.node", Stuck{100}}));
  // Calming down and heating up again is not a second report.
  EXPECT_TRUE(watch.observe(runtimeSnapshot(110, {runtimeProcess(1, "node", 0)}), 0).empty());
  // With a limit of 0 this would be reported at once if calming down had cleared the mark that it
  // was already reported.
  EXPECT_TRUE(watch.observe(runtimeSnapshot(120, {runtimeProcess(1, "node", 50)}), 0).empty());
  // Missing from one snapshot: it comes back as a new process.
  EXPECT_TRUE(watch.observe(runtimeSnapshot(130, {}), 0).empty());
  EXPECT_EQ(watch.observe(runtimeSnapshot(140, {runtimeProcess(1, "node", 50)}), 0).size(), 1u);
  // Same pid under another name, same name under another pid: new keys.
  EXPECT_EQ(watch
                .observe(runtimeSnapshot(150, {runtimeProcess(1, "node", 50), runtimeProcess(1, "deno", 50),
                                               runtimeProcess(2, "node", 50)}),
                         0)
                .size(),
            2u);
}

// A snapshot a second for 20 minutes, stuck after the rule's default 10: a
// process that keeps a full core busy on average is reported, whatever its
// short dips; one that averages less, or pauses long, is not (or only a
// whole window after the pause).
TEST(RunawayWatch, AFullCoreOnAverageIsStuckThroughShortDips) {
  struct AverageCase {
    const char* what;
    std::function<double(int second)> cores;  // cores' worth used in the second before
    double reportedAt;                        // -1: never
  };
  // The first two rows average 0.97 and 0.976 of a core, and the fourth (300 × 2 + 300 × 0.5) /
  // 600 = 1.25, so all three are due at 600. An early dip weighs more, since there is little
  // before it to balance it: counting starts anew at second 2 and ends at 602. After the pause the
  // first busy second is 561.
  const AverageCase cases[] = {
      {"steady 0.98 core, a second at 0.5 every minute", [](int s) { return s % 60 == 30 ? 0.5 : 0.98; }, 600},
      {"97.6 % on a loaded machine: a second at 0.85 in every ten", [](int s) { return s % 10 == 3 ? 0.85 : 0.99; },
       600},
      {"a dip in its second second", [](int s) { return s == 1 ? 0.2 : 1.0; }, 602},
      {"two cores, then half a core for the second five minutes", [](int s) { return s <= 300 ? 2.0 : 0.5; }, 600},
      {"steady 0.85 core", [](int) { return 0.85; }, -1},
      {"busy five minutes, then idle", [](int s) { return s <= 300 ? 1.0 : 0.0; }, -1},
      {"a minute's pause after 500 s: a whole window again", [](int s) { return s > 500 && s <= 560 ? 0.0 : 1.0; },
       561 + 600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunawayWatch watch;
    double reportedAt = -1;
    // The run has to go past 561 + 600 = 1161, or the report after the pause would be missed.
    for (int second = 0; second <= 1'200; ++second) {
      const auto found =
          watch.observe(runtimeSnapshot(second, {runtimeProcess(3, "python3", c.cores(second) * 100 / 8)}), 600);
      if (found.empty()) continue;
      ASSERT_EQ(reportedAt, -1) << "reported twice";
      reportedAt = second;
      // The finding gives the length of the busy stretch, so it is 600 even where the report comes
      // at 602 or 1161.
      EXPECT_EQ(found[0].kind, RunawayWatch::Kind(Stuck{600}));
    }
    EXPECT_EQ(reportedAt, c.reportedAt);
  }
}

TEST(RunawayWatch, AGapOverTwoMinutesOrAStepBackRestartsTheBusyTime) {
  struct GapCase {
    double second;  // of the second snapshot
    bool reported;  // stuck after 200 s at the third, 100 s later
  };
  // A gap of exactly 120 s is bridged, so the third snapshot is 220 s into the busy time. At 121 s
  // counting starts again, and the third snapshot finds just 100 of the 200 s needed. The last
  // step of 100 s is itself short enough not to restart anything.
  for (const auto& c : {GapCase{120, true}, GapCase{121, false}, GapCase{-1, false}}) {
    RunawayWatch watch;
    watch.observe(runtimeSnapshot(0, {runtimeProcess(1, "ruby", 50)}), 200);
    watch.observe(runtimeSnapshot(c.second, {runtimeProcess(1, "ruby", 50)}), 200);
    const auto found = watch.observe(runtimeSnapshot(c.second + 100, {runtimeProcess(1, "ruby", 50)}), 200);
    EXPECT_EQ(found.size(), c.reported ? 1u : 0u) << c.second;
  }
}

TEST(RunawayWatch, ReportsALeakOnceTheWindowIsNearlyFull) {
  struct LeakCase {
    const char* what;
    std::uint64_t from;
    std::uint64_t to;
    std::uint64_t peakMidway;  // 0: none
    bool reported;
  };
  // Each refused row misses one condition. The second gains 1.1 GB but ends at 1.9 GB, the third
  // ends high enough but gains 0.9 GB, and the fourth matches the first except for a peak above
  // its final value.
  const LeakCase cases[] = {
      {"grew 1.1 GB to 2.3 GB", 1'200'000'000, 2'300'000'000, 0, true},
      {"ends below the floor", 800'000'000, 1'900'000'000, 0, false},
      {"grew less than 1 GB", 1'400'000'000, 2'300'000'000, 0, false},
      {"was higher earlier", 1'200'000'000, 2'300'000'000, 2'400'000'000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunawayWatch watch;
    std::vector<RunawayWatch::Finding> found;
    double leakAt = -1;
    // A snapshot every 10 s for 30 minutes; memory is sampled once a minute.
    for (int second = 0; second <= 1800 && found.empty(); second += 10) {
      const double share = second / 1800.0;
      auto bytes = static_cast<std::uint64_t>(static_cast<double>(c.from) + share * static_cast<double>(c.to - c.from));
      // Second 600 falls on a whole minute, so the peak is among the samples that are kept.
      if (c.peakMidway && second == 600) bytes = c.peakMidway;
      // Holds the final size from here on, so that the sample at 1740 is exactly c.to. On the
      // straight line it would be about 2.26 GB in the first row, and the finding would not match.
      if (second >= 1710) bytes = c.to;
      // No CPU use and a limit of 1e9 seconds keep a stuck finding from mixing with the leak.
      found = watch.observe(runtimeSnapshot(second, {runtimeProcess(7, "java", 0, bytes)}), 1e9);
      if (!found.empty()) leakAt = second;
    }
    if (!c.reported) {
      EXPECT_TRUE(found.empty());
      continue;
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(leakAt, 1740) << "the first minute sample old enough to judge";
    EXPECT_EQ(found[0].kind, RunawayWatch::Kind(Leaking{c.to, c.to - c.from}));
  }
}

TEST(RunawayWatch, AnEmptySnapshotForgetsEveryProcess) {
  RunawayWatch watch;
  watch.observe(runtimeSnapshot(0, {runtimeProcess(1, "node", 50, 100)}), 0);
  RunawayWatch empty;
  // The fresh watch sees the same empty snapshot, so both have last observed second 10 and a
  // difference can come just from a process that was kept.
  empty.observe(runtimeSnapshot(10, {}), 0);
  watch.observe(runtimeSnapshot(10, {}), 0);
  EXPECT_EQ(watch, empty);
}

}  // namespace runaway_watch_tests
}  // namespace ombrelith::core
