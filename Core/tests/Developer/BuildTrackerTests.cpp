#include <gtest/gtest.h>

#include <limits>

#include "Core/Developer/BuildTracker.h"

namespace ombrelith::core {
namespace build_tracker_tests {

Date t(double seconds) { return dateFromReference(800'000'000 + seconds); }

CompilerProcess compiler(std::optional<std::string> project, double cpu = 100, std::uint64_t memory = 1000,
                         std::string name = "swift-frontend") {
  return CompilerProcess{1, std::move(name), std::move(project), cpu, memory};
}

TEST(BuildTracker, RunReportedAfterTheGap) {
  BuildTracker tracker;
  EXPECT_TRUE(tracker.observe({compiler("P", 100, 10)}, t(0), 10).empty());
  EXPECT_TRUE(tracker.observe({compiler("P", 200, 30), compiler("P", 100, 5)}, t(10), 10).empty());
  EXPECT_TRUE(tracker.observe({compiler("P", 0, 20)}, t(20), 10).empty());
  EXPECT_TRUE(tracker.observe({}, t(30), 10).empty());
  EXPECT_TRUE(tracker.observe({}, t(40), 10).empty());
  const auto runs = tracker.observe({}, t(50), 10);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], (BuildRun{BuildRun::Kind::build, t(-5), t(25), "P", "Swift", 400.0 / 3, 35, std::nullopt, false}));
  EXPECT_TRUE(tracker.finishAll().empty());
}

TEST(BuildTracker, ShortAndSingleSightings) {
  BuildTracker tracker;
  tracker.observe({compiler("P")}, t(0), 1);
  tracker.observe({compiler("P")}, t(1), 1);
  EXPECT_TRUE(tracker.observe({}, t(30), 1).empty());  // 2 seconds in all

  tracker.observe({compiler("Q")}, t(100), 60);  // one snapshot, however long it stands for
  EXPECT_TRUE(tracker.finishAll().empty());

  // A long interval: the build starts 10 seconds early and its tail is 10.
  tracker.observe({compiler("R")}, t(200), 60);
  tracker.observe({compiler("R")}, t(210), 60);
  const auto runs = tracker.finishAll();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].start, t(190));
  EXPECT_EQ(runs[0].end, t(220));
}

std::vector<std::string> projects(const std::vector<BuildRun>& runs) {
  std::vector<std::string> out;
  for (const auto& r : runs) out.push_back(r.project);
  return out;
}

TEST(BuildTracker, ProcessesWithoutAProject) {
  {
    BuildTracker tracker;
    for (double s : {0.0, 5.0}) tracker.observe({compiler("A"), compiler("B"), compiler(std::nullopt)}, t(s), 5);
    EXPECT_EQ(projects(tracker.finishAll()), (std::vector<std::string>{"", "A", "B"}));
  }
  {
    BuildTracker tracker;
    for (double s : {0.0, 5.0}) tracker.observe({compiler("A"), compiler(std::nullopt, 50)}, t(s), 5);
    const auto runs = tracker.finishAll();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].averageCPU, 150);
  }
  {
    // Counted for the one open build even when it finishes as stale in the
    // same call: A begins anew.
    BuildTracker tracker;
    tracker.observe({compiler("A")}, t(0), 5);
    tracker.observe({compiler("A")}, t(5), 5);
    const auto stale = tracker.observe({compiler(std::nullopt)}, t(40), 5);
    EXPECT_EQ(projects(stale), (std::vector<std::string>{"A"}));
    tracker.observe({compiler(std::nullopt)}, t(45), 5);
    const auto runs = tracker.finishAll();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].project, "A");
    EXPECT_EQ(runs[0].start, t(37.5));
  }
  {
    BuildTracker tracker;  // two open builds: no fallback
    tracker.observe({compiler("A"), compiler("B")}, t(0), 5);
    tracker.observe({compiler(std::nullopt)}, t(5), 5);
    tracker.observe({compiler(std::nullopt)}, t(10), 5);
    const auto runs = tracker.finishAll();
    EXPECT_EQ(projects(runs), (std::vector<std::string>{""}));
  }
}

TEST(BuildTracker, LongBuildsAndClockChanges) {
  BuildTracker tracker;
  double s = 0;
  for (; s < 7200; s += 10) EXPECT_TRUE(tracker.observe({compiler("P")}, t(s), 10).empty());
  // More than two hours since its start: dropped without a run, even while
  // its compilers are seen; the next snapshot begins a new one.
  EXPECT_TRUE(tracker.observe({compiler("P")}, t(s), 10).empty());
  tracker.observe({compiler("P")}, t(s + 10), 10);
  tracker.observe({compiler("P")}, t(s + 20), 10);
  auto runs = tracker.finishAll();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].start, t(s + 5));

  // A time before the last sighting finishes the build at once.
  tracker.observe({compiler("P")}, t(0), 2);
  tracker.observe({compiler("P")}, t(4), 2);
  runs = tracker.observe({}, t(3), 2);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].end, t(5));

  // A time that is not finite changes nothing.
  tracker.observe({compiler("P")}, t(100), 2);
  EXPECT_TRUE(tracker.observe({}, dateFromReference(std::numeric_limits<double>::quiet_NaN()), 2).empty());
  tracker.observe({compiler("P")}, t(104), std::numeric_limits<double>::quiet_NaN());
  runs = tracker.finishAll();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].start, t(99));
  EXPECT_EQ(runs[0].end, t(104));
}

TEST(BuildTracker, ToolAndFigures) {
  BuildTracker tracker;
  for (double s : {0.0, 5.0})
    tracker.observe({compiler("P", 30, 1, "clang"), compiler("P", 30, 2, "swiftc"), compiler("P", 500, 3, "make")},
                    t(s), 5);
  auto runs = tracker.finishAll();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].tool, "C and C++");  // an equal weight goes to the first text
  EXPECT_EQ(runs[0].averageCPU, 560);
  EXPECT_EQ(runs[0].peakMemory, 6u);

  // An idle compiler still names its family; without one the tool is C and C++.
  for (double s : {0.0, 5.0})
    tracker.observe({compiler("P", 0, 1, "rustc"), compiler("Q", 90, 1, "make")}, t(100 + s), 5);
  runs = tracker.finishAll();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].tool, "Rust");
  EXPECT_EQ(runs[1].tool, "C and C++");

  const auto max = std::numeric_limits<std::uint64_t>::max();
  for (double s : {0.0, 5.0})
    tracker.observe({compiler("P", std::numeric_limits<double>::infinity(), max), compiler("P", 10, max)}, t(200 + s),
                    5);
  runs = tracker.finishAll();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].peakMemory, max);
  EXPECT_EQ(runs[0].averageCPU, 10);
}

}  // namespace build_tracker_tests
}  // namespace ombrelith::core
