/*
 * Checks the tracker that turns repeated process listings into finished test runs. Each call to
 * observe passes the processes listed now, the exits by pid, the time and the polling interval,
 * and returns the runs that ended. The tracker keeps open runs between calls, so the order and
 * spacing of calls matter, and each case starts with a fresh one.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Core/Developer/TestRunTracker.h"

namespace ombrelith::core {
namespace test_run_tracker_tests {

// A fixed base keeps the dates realistic while the tests count in small seconds.
Date t(double seconds) { return dateFromReference(800'000'000 + seconds); }

// The default start lies half a second before the usual first call at 100, so start and first
// sighting can be told apart.
TestProcess process(std::int32_t pid = 7, double started = 99.5, bool watching = false) {
  return TestProcess{pid, t(started), "cargo test", "core", false, watching};
}

using Exits = std::map<std::int32_t, ProcessExit>;

TEST(TestRunTracker, RunEndsAtItsExitOrLastSighting) {
  struct Case {
    std::optional<ProcessExit> exit;
    Date end;
    TestOutcome outcome;
  };
  // Without an exit, the end is put at 101.5, half a second after the last sighting at 101. A
  // known exit gives its own time, even if its status is missing and the outcome stays unknown.
  const std::vector<Case> cases{
      {std::nullopt, t(101.5), TestOutcome::unknown},
      {ProcessExit{t(101.7), 0}, t(101.7), TestOutcome::passed},
      {ProcessExit{t(101.7), std::nullopt}, t(101.7), TestOutcome::unknown},
      {ProcessExit{t(101.7), 2}, t(101.7), TestOutcome::cancelled},
      {ProcessExit{t(101.7), 33280}, t(101.7), TestOutcome::cancelled},
      {ProcessExit{t(101.7), 1 << 8}, t(101.7), TestOutcome::failed},
  };
  for (const auto& c : cases) {
    TestRunTracker tracker;
    EXPECT_TRUE(tracker.observe({process()}, {}, t(100), 1).empty());
    EXPECT_TRUE(tracker.observe({process()}, {}, t(101), 1).empty());
    Exits exits;
    if (c.exit) exits[7] = *c.exit;
    exits[8] = ProcessExit{t(101), 0};  // not followed: ignored
    const auto runs = tracker.observe({}, exits, t(102), 1);
    ASSERT_EQ(runs.size(), 1u);
    // The run begins at the process start, 99.5, and not when it was first seen at 100.
    EXPECT_EQ(runs[0], (BuildRun{BuildRun::Kind::test, t(99.5), c.end, "core", "cargo test", 0, 0, c.outcome, false}));
  }
}

TEST(TestRunTracker, ExitOfAListedProcessFinishesItOnce) {
  TestRunTracker tracker;
  tracker.observe({process()}, {}, t(100), 1);
  // The exit arrives while the process is still listed. The run ends at once, and the listing in
  // the next call must not open it again.
  const auto runs = tracker.observe({process()}, {{7, ProcessExit{t(100.8), 0}}}, t(101), 1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].end, t(100.8));
  EXPECT_TRUE(tracker.observe({process()}, {}, t(102), 1).empty());
  EXPECT_TRUE(tracker.observe({}, {}, t(103), 1).empty());
  // Not listed any more, the key is forgotten: the same process listed again
  // opens a run anew.
  tracker.observe({process()}, {}, t(104), 1);
  EXPECT_EQ(tracker.observe({}, {}, t(105), 1).size(), 1u);
}

TEST(TestRunTracker, DurationLimitsAndWatchingRuns) {
  struct Case {
    double exitAt;
    bool watching;
    bool recorded;
  };
  // Started at 99.5.
  for (const auto& c : std::vector<Case>{{100.4, false, false},
                                         {100.5, false, true},
                                         {7299.5, false, true},
                                         {7300, false, false},
                                         {105, true, false}}) {
    TestRunTracker tracker;
    tracker.observe({process(7, 99.5, c.watching)}, {}, t(100), 1);
    const auto runs = tracker.observe({}, {{7, ProcessExit{t(c.exitAt), 0}}}, t(101), 1);
    EXPECT_EQ(runs.size(), c.recorded ? 1u : 0u) << c.exitAt;
  }
}

TEST(TestRunTracker, PausesAndClockChangesGiveUpOpenRuns) {
  struct Case {
    double interval;
    double next;
    bool givenUp;
  };
  // The gap allowed between calls grows with the interval: at one second 20 is accepted and 21 is
  // not, at ten seconds 30 is accepted and 31 is not. A clock that goes back, even by 0.1 seconds,
  // also gives up the run.
  for (const auto& c :
       std::vector<Case>{{1, 121, true}, {1, 120, false}, {10, 130, false}, {10, 131, true}, {1, 99.9, true}}) {
    TestRunTracker tracker;
    tracker.observe({process()}, {}, t(100), c.interval);
    const auto stillListed = tracker.observe({process()}, {}, t(c.next), c.interval);
    EXPECT_TRUE(stillListed.empty());
    // A given-up run is not reopened, and gives nothing when it exits.
    const auto runs = tracker.observe({}, {{7, ProcessExit{t(c.next + 0.5), 0}}}, t(c.next + 1), c.interval);
    EXPECT_EQ(runs.size(), c.givenUp ? 0u : 1u) << c.interval << " " << c.next;
  }

  TestRunTracker first;  // the first call never gives up anything
  EXPECT_TRUE(first.observe({process(7, 999'999.5)}, {}, t(1'000'000), 1).empty());
  EXPECT_EQ(first.observe({}, {}, t(1'000'001), 1).size(), 1u);
}

TEST(TestRunTracker, OldRunsAreDroppedAndPidsReused) {
  TestRunTracker tracker;
  double now = 100;
  // The last call in the loop is at 7290, which leaves now at 7300, 7200.5 seconds after the
  // start.
  for (; now <= 7299.5; now += 10) tracker.observe({process()}, {}, t(now), 10);
  // More than two hours after its start: dropped, and not reopened.
  EXPECT_TRUE(tracker.observe({process()}, {}, t(now), 10).empty());
  EXPECT_TRUE(tracker.observe({process()}, {}, t(now + 10), 10).empty());
  EXPECT_TRUE(tracker.observe({}, {}, t(now + 20), 10).empty());

  // One pid, two start times: two runs, back in start order.
  TestRunTracker reused;
  // The later start is listed first, so the result has to be sorted. Pid and start time together
  // identify a run.
  reused.observe({process(7, 50), process(7, 40)}, {}, t(100), 10);
  const auto runs = reused.observe({}, {}, t(110), 10);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].start, t(40));
  EXPECT_EQ(runs[1].start, t(50));
}

TEST(TestRunTracker, HostileTimes) {
  // NaN is not equal to itself and every ordering test with it is false, so such a time cannot
  // serve as part of a sorted key or pass a range check.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  TestRunTracker tracker;
  EXPECT_TRUE(tracker.observe({process()}, {}, dateFromReference(nan), 1).empty());
  tracker.observe({process(7, 98), TestProcess{9, dateFromReference(nan), "pytest", "", false, false}}, {}, t(100),
                  nan);
  // Pid 9 has an exit, but its start was no number, so no run was opened for it.
  const auto runs = tracker.observe({}, {{9, ProcessExit{t(101), 0}}}, t(101), 1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].end, t(100));  // no tail for an interval that is no number
}

}  // namespace test_run_tracker_tests
}  // namespace ombrelith::core
