/*
 * Checks the wording and tone of a test run's last result and of a project's usual time. The run
 * helper builds finished runs against a fixed now, so phrases such as "2 hours ago" never depend
 * on the real clock. The usual-time test changes one ProjectBuilds step by step, so its checks
 * depend on their order.
 */
#include "UI/Shared/History/TestTimesCard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace ombrelith::ui {
namespace test_times_tests {

using core::Date;
using core::TestOutcome;
using std::chrono::hours;
using std::chrono::seconds;

const Date now = Date{} + hours(24 * 9000);

// Ends exactly two hours before now and lasts 65 seconds, which gives both "2 hours ago" and "1m
// 5s".
core::BuildRun run(std::optional<TestOutcome> outcome, bool partial = false) {
  core::BuildRun result;
  result.kind = core::BuildRun::Kind::test;
  result.start = now - hours(2) - seconds(65);
  result.end = now - hours(2);
  result.outcome = outcome;
  result.isPartial = partial;
  return result;
}

TEST(TestTimesTexts, LastRunNoteAndItsColour) {
  struct Case {
    std::optional<TestOutcome> outcome;
    bool partial;
    std::string expected;
    TestTimesTone tone;
  };
  // A bad outcome outranks a partial run: the cancelled one is partial too, yet reads "cancelled".
  // An unknown outcome and a missing one read alike.
  const std::vector<Case> cases{
      {TestOutcome::failed, false, "failed, 2 hours ago", TestTimesTone::strain},
      {TestOutcome::cancelled, true, "cancelled, 2 hours ago", TestTimesTone::strain},
      {TestOutcome::passed, true, "only some tests, 2 hours ago", TestTimesTone::secondary},
      {TestOutcome::unknown, false, "last, 2 hours ago", TestTimesTone::secondary},
      {std::nullopt, false, "last, 2 hours ago", TestTimesTone::secondary},
  };
  for (const auto& test : cases) {
    const auto last = run(test.outcome, test.partial);
    EXPECT_EQ(TestTimesTexts::lastRunText(last, now), test.expected);
    EXPECT_EQ(TestTimesTexts::lastRunTone(last), test.tone);
  }
  EXPECT_EQ(BuildTimesTexts::durationText(run(std::nullopt).duration()), "1m 5s");
}

TEST(TestTimesTexts, UsualTimeAndTitles) {
  core::ProjectBuilds builds;
  EXPECT_EQ(BuildTimesTexts::usualText(builds), "");
  EXPECT_EQ(TestTimesTexts::projectTitle(builds), "Other test runs");
  builds.recentMedian = 50;
  builds.earlierMedian = 40;  // 1.25 times, but only 10 seconds: slower
  EXPECT_EQ(TestTimesTexts::usualTone(builds), TestTimesTone::strain);
  EXPECT_EQ(BuildTimesTexts::usualText(builds), "Slower: 50s this week, was 40s");
  builds.recentMedian = 32;  // 0.8 times but 8 seconds shorter: unchanged
  EXPECT_EQ(TestTimesTexts::usualTone(builds), TestTimesTone::secondary);
  EXPECT_EQ(BuildTimesTexts::usualText(builds), "Usually 32s");
  // Half of the earlier 40 seconds and 20 seconds shorter, enough to count as faster where 8
  // seconds was not.
  builds.recentMedian = 20;
  EXPECT_EQ(TestTimesTexts::usualTone(builds), TestTimesTone::good);
  builds.project = "ombrelith";
  EXPECT_EQ(TestTimesTexts::projectTitle(builds), "ombrelith");
}

}  // namespace test_times_tests
}  // namespace ombrelith::ui
