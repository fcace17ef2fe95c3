/*
 * Checks how two periods are set against each other: which apps changed noticeably, how many
 * slowdowns and alerts a day had, and which span of time a chosen day stands for. The helpers
 * build identities and totals from a bare id and reduce results to ids, so that a case fits on one
 * line. Expected lists are compared in order, which makes ranking part of each check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/Analyses/DayComparison.h"
#include "Core/Foundation/LocalCalendar.h"

namespace ombrelith::core {
namespace day_comparison_tests {

// Everything derives from the id, so two identities built from the same id and kind compare equal.
AppIdentity app(std::string id, AppIdentity::Kind kind = AppIdentity::Kind::app) {
  return {id, id + " name", id, id, kind};
}

AppTotal total(std::string id, double value) { return {app(std::move(id)), value}; }

std::vector<std::string> ids(const std::vector<AppShift>& shifts) {
  std::vector<std::string> out;
  for (const auto& s : shifts) out.push_back(s.app.id);
  return out;
}

TEST(DayComparison, ShiftsKeepNoticeableChangesOfApps) {
  struct Case {
    const char* what;
    Metric metric;
    std::vector<AppTotal> first, second;
    std::vector<std::string> listed;
  };
  // Each metric has its own threshold: a CPU change of 0.9 is dropped and one of 1 is listed,
  // while memory needs more than 100 MB and 200 MB is enough. Disk reads, NaN values and the
  // system are left out whatever the size of the change.
  const Case cases[] = {
      {"cpu 10 to 10.9", Metric::cpu, {total("a", 10)}, {total("a", 10.9)}, {}},
      {"cpu 10 to 11", Metric::cpu, {total("a", 10)}, {total("a", 11)}, {"a"}},
      {"memory 100 MB more", Metric::memory, {total("a", 0)}, {total("a", 100'000'000)}, {}},
      {"memory 200 MB more", Metric::memory, {total("a", 0)}, {total("a", 200'000'000)}, {"a"}},
      {"disk reads never", Metric::diskRead, {total("a", 0)}, {total("a", 1e15)}, {}},
      {"not a number", Metric::cpu, {total("a", 0)}, {total("a", std::nan(""))}, {}},
      {"system never",
       Metric::cpu,
       {{app("system", AppIdentity::Kind::system), 0}},
       {{app("system", AppIdentity::Kind::system), 90}},
       {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(DayComparison::shifts(c.metric, c.first, c.second, 4)), c.listed) << c.what;
}

TEST(DayComparison, ShiftsOfOneSideAndRepeatedApps) {
  // An app missing from one side counts as 0 there, so a new app shows up as a change from 0 to 5.
  auto onlySecond = DayComparison::shifts(Metric::cpu, {}, {total("new", 5)}, 4);
  ASSERT_EQ(onlySecond.size(), 1u);
  EXPECT_EQ(onlySecond[0], (AppShift{app("new"), Metric::cpu, 0, 5}));
  // The id joins app and metric with a separator character. The literal is split because the c of
  // cpu is a hex digit and would otherwise be read as part of the escape.
  EXPECT_EQ(onlySecond[0].id(), std::string("new\x1f") + "cpu");

  // A later total replaces the earlier one on its side, and the second side's
  // identity of the app wins.
  AppTotal renamed{app("a"), 9};
  renamed.app.name = "Renamed";
  auto repeated = DayComparison::shifts(Metric::cpu, {total("a", 1), total("a", 2)}, {renamed}, 4);
  ASSERT_EQ(repeated.size(), 1u);
  EXPECT_EQ(repeated[0].first, 2);
  EXPECT_EQ(repeated[0].second, 9);
  EXPECT_EQ(repeated[0].app.name, "Renamed");
}

TEST(DayComparison, ShiftsLargestFirstUpToTheLimit) {
  const std::vector<AppTotal> first{total("a", 10), total("b", 10), total("c", 10),
                                    total("d", 10), total("e", 10), total("f", 10)};
  const std::vector<AppTotal> second{total("a", 12), total("b", 30), total("c", 0),
                                     total("d", 15), total("e", 3),  total("f", 11)};
  // Ranking goes by the size of the change, whatever its sign. Besides the four below, a rose by 2
  // and f by 1; both are noticeable, and only the limit cuts them off.
  auto top = DayComparison::shifts(Metric::cpu, first, second, 4);
  ASSERT_EQ(top.size(), 4u);
  EXPECT_EQ(top[0].app.id, "b");  // +20
  EXPECT_EQ(top[1].app.id, "c");  // -10: a drop ranks with a rise
  EXPECT_EQ(top[2].app.id, "e");  // -7
  EXPECT_EQ(top[3].app.id, "d");  // +5
  EXPECT_TRUE(DayComparison::shifts(Metric::cpu, first, second, 0).empty());
  EXPECT_TRUE(DayComparison::shifts(Metric::cpu, first, second, -1).empty());
}

TEST(DayComparison, CountsSlowdownsAndAlerts) {
  EXPECT_EQ(DayComparison::slowdowns({}), 0);
  EXPECT_EQ(DayComparison::alerts({}), 0);
  DayStoryResult story;
  story.events.push_back({Date{}, std::nullopt, DayEvent::AlertFired{"CPU", app("a"), 3}});
  story.events.push_back({Date{}, std::nullopt, DayEvent::Slowdown{}});
  story.events.push_back({Date{}, std::nullopt, DayEvent::AlertFired{"Memory", app("b"), 1}});
  // Slowdowns are counted as events, alerts by the count each event carries: 3 + 1 = 4 from two
  // events.
  EXPECT_EQ(DayComparison::slowdowns(story), 1);
  EXPECT_EQ(DayComparison::alerts(story), 4);
}

TEST(DayComparison, Intervals) {
  const LocalCalendar berlin("Europe/Berlin");
  const Date now = berlin.date(2026, 3, 10, 15, 30);
  const Date yesterday = berlin.date(2026, 3, 9, 12);
  // Any moment of a finished day stands for the whole day, from midnight to midnight; noon on the
  // 9th gives the 9th to the 10th.
  EXPECT_EQ(DayComparison::interval(yesterday, 1, now, berlin),
            (DateInterval{berlin.date(2026, 3, 9), berlin.date(2026, 3, 10)}));
  // The current day ends at now, since the rest of it has not happened yet.
  EXPECT_EQ(DayComparison::interval(now, 1, now, berlin), (DateInterval{berlin.date(2026, 3, 10), now}));
  // Several days are counted backwards and include the chosen one: seven days up to the 9th begin
  // on the 3rd.
  EXPECT_EQ(DayComparison::interval(yesterday, 7, now, berlin),
            (DateInterval{berlin.date(2026, 3, 3), berlin.date(2026, 3, 10)}));
  const Date tomorrow = berlin.date(2026, 3, 11, 8);
  const auto future = DayComparison::interval(tomorrow, 1, now, berlin);
  // For a day still to come, the end is held at the start; cutting it at now would put the end
  // before the start.
  EXPECT_EQ(future.start, future.end);
  EXPECT_EQ(future.start, berlin.date(2026, 3, 11));
}

}  // namespace day_comparison_tests
}  // namespace ombrelith::core
