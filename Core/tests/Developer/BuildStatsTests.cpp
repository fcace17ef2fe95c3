/*
 * Checks the summaries of build and test durations, with recent medians set against earlier ones.
 * Runs are placed by their age in days before a fixed time, so the edges of the windows can be hit
 * exactly. Build summaries are made for each project, test summaries for each project and tool.
 * Both are ordered by their last run, newest first.
 */
#include <gtest/gtest.h>

#include "Core/Developer/BuildStats.h"

namespace ombrelith::core {
namespace build_stats_tests {

const double nowSeconds = 800'000'000;
const Date now = dateFromReference(nowSeconds);
constexpr double day = 86'400;

// Giving an outcome turns the run into a test run; without one it is a build. A negative age puts
// the start after now.
BuildRun run(std::string project, double daysAgo, double seconds, std::string tool = "Swift",
             std::optional<TestOutcome> outcome = std::nullopt, bool partial = false) {
  const double start = nowSeconds - daysAgo * day;
  return BuildRun{outcome ? BuildRun::Kind::test : BuildRun::Kind::build,
                  dateFromReference(start),
                  dateFromReference(start + seconds),
                  std::move(project),
                  std::move(tool),
                  0,
                  0,
                  outcome,
                  partial};
}

TEST(BuildStats, MediansAndWindows) {
  EXPECT_TRUE(BuildStats::byProject({}, now).empty());
  struct Case {
    std::vector<double> recent;  // durations of runs 1 day ago
    std::optional<double> median;
  };
  // A median needs at least three runs, so two give none although they are still counted. An even
  // number takes the mean of the middle two: 30, 40, 50, 90 gives (40 + 50) / 2 = 45.
  for (const auto& c : std::vector<Case>{{{30, 40}, std::nullopt}, {{30, 90, 40}, 40}, {{30, 40, 90, 50}, 45}}) {
    std::vector<BuildRun> runs;
    for (double d : c.recent) runs.push_back(run("app", 1, d));
    const auto stats = BuildStats::byProject(runs, now);
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0].recentMedian, c.median);
    EXPECT_EQ(stats[0].earlierMedian, std::nullopt);
    EXPECT_EQ(stats[0].count, static_cast<std::int64_t>(c.recent.size()));
  }

  // Exactly at the week boundary: recent. Exactly at the month boundary:
  // earlier. Older: counted, but in no median. Failed, cancelled and partial
  // runs: in no count and no median.
  const auto stats = BuildStats::byProject(
      {run("app", 7, 50), run("app", 3, 50), run("app", -1, 50), run("app", 28, 40), run("app", 20, 40),
       run("app", 10, 40), run("app", 29, 1000), run("app", 2, 1, "Swift", TestOutcome::failed),
       run("app", 2, 1, "Swift", TestOutcome::cancelled), run("app", 2, 1, "Swift", std::nullopt, true)},
      now);
  ASSERT_EQ(stats.size(), 1u);
  // The recent window holds just three runs, those aged 7, 3 and -1 days, and the earlier one
  // those aged 28, 20 and 10. Losing a boundary run would leave two and no median, so these lines
  // test the edges as well.
  EXPECT_EQ(stats[0].recentMedian, 50);
  EXPECT_EQ(stats[0].earlierMedian, 40);
  // Three recent, three earlier and the one aged 29 days; the other three runs are left out.
  EXPECT_EQ(stats[0].count, 7);
  EXPECT_TRUE(stats[0].isSlower());
  // A start in the future is accepted as the last run.
  EXPECT_EQ(stats[0].last.start, dateFromReference(nowSeconds + day));
}

TEST(BuildStats, LastRunToolAndOrder) {
  const auto stats = BuildStats::byProject(
      {run("old", 5, 10, "Swift"), run("old", 4, 10, "Swift"), run("old", 4, 10, "C and C++"),
       run("old", 6, 10, "C and C++"),
       // Only partial runs: still a summary, with the latest partial run.
       run("partial", 2, 10, "cargo test", TestOutcome::passed, true),
       run("partial", 1, 10, "cargo test", TestOutcome::passed, true),
       // A failed run may be the last; a later partial one is not.
       run("", 3, 10, "npm test", TestOutcome::failed), run("", 0.5, 10, "npm test", TestOutcome::passed, true)},
      now);
  // Order follows the last run: 1, 3 and 4 days ago. The empty project is placed by its failed run
  // at 3 days, not by the partial one at half a day.
  ASSERT_EQ(stats.size(), 3u);
  EXPECT_EQ(stats[0].project, "partial");
  EXPECT_EQ(stats[0].count, 0);
  EXPECT_EQ(stats[0].last.start, dateFromReference(nowSeconds - day));
  EXPECT_EQ(stats[1].project, "");
  EXPECT_EQ(stats[1].last.outcome, TestOutcome::failed);
  EXPECT_EQ(stats[1].count, 0);
  EXPECT_EQ(stats[2].project, "old");
  EXPECT_EQ(stats[2].tool, "C and C++");   // two runs each: the first text wins
  EXPECT_EQ(stats[2].last.tool, "Swift");  // equal starts: the first in input order
  // The tool in the id is the most frequent one, not that of the last run. The literal is split
  // because C is a hex digit and would be read into the escape.
  EXPECT_EQ(stats[2].id(),
            "old\x1f"
            "C and C++");
}

TEST(TestStats, OneSummaryPerProjectAndTool) {
  EXPECT_TRUE(TestStats::byProject({}, now).empty());
  const auto stats = TestStats::byProject(
      {run("core", 3, 10, "cargo test", TestOutcome::passed), run("core", 2, 10, "cargo test", TestOutcome::passed),
       run("core", 9, 10, "npm test", TestOutcome::passed), run("web", 1, 10, "npm test", TestOutcome::passed),
       run("web", 4, 10, "npm test", TestOutcome::passed)},
      now);
  std::vector<std::pair<std::string, std::string>> keys;
  for (const auto& s : stats) keys.emplace_back(s.project, s.tool);
  // Unlike the build summaries, core appears twice, once for each tool, and its two entries are
  // placed apart by their own last runs, 2 and 9 days ago.
  EXPECT_EQ(keys, (std::vector<std::pair<std::string, std::string>>{
                      {"web", "npm test"}, {"core", "cargo test"}, {"core", "npm test"}}));
  EXPECT_EQ(stats[1].count, 2);
  EXPECT_EQ(stats[2].count, 1);
}

}  // namespace build_stats_tests
}  // namespace ombrelith::core
