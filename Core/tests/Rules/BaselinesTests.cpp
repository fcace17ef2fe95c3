#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Rules/Baselines.h"

namespace ombrelith::core {
namespace baselines_tests {

AppIdentity app(const std::string& id, AppIdentity::Kind kind = AppIdentity::Kind::app) {
  return AppIdentity{id, id, std::nullopt, id, kind};
}

// A day listing only an unrelated app, so the day has data.
Baselines::Day otherDay() { return {AppTotal{app("other"), 1}}; }

// Days on which `id` shows the given amounts (0: absent that day).
std::vector<Baselines::Day> history(const std::string& id, const std::vector<double>& amounts) {
  std::vector<Baselines::Day> days;
  for (double a : amounts) {
    Baselines::Day day = otherDay();
    if (a > 0) day.insert(day.begin(), AppTotal{app(id), a});
    days.push_back(day);
  }
  return days;
}

TEST(Baselines, MedianOfASortedCopy) {
  EXPECT_EQ(Baselines::median({3, 1}), 2);
  EXPECT_EQ(Baselines::median({}), 0);
  EXPECT_EQ(Baselines::median({5}), 5);
  EXPECT_EQ(Baselines::median({9, 1, 5}), 5);
  EXPECT_EQ(Baselines::median({1, 2, std::nan(""), 3, 4}), 3);  // NaN sorts last, never into a comparison
}

TEST(Baselines, UsualAmountIsRaisedByTheLastThreeDays) {
  const auto days = history("a", {10, 0, 0, 0, 0, 0, 20, 20, 20});
  EXPECT_EQ(Baselines::usual("a", days), 20);  // median of all 0, of the last three 20
  EXPECT_EQ(Baselines::usual("missing", days), 0);
  // Empty days count as 0 here; fewer than four days use one median.
  const std::vector<Baselines::Day> short_{{}, {}, {AppTotal{app("a"), 9}}};
  EXPECT_EQ(Baselines::usual("a", short_), 0);
}

// The usual amount learned from the past leaves out the days that hold no
// data at all, and is none until five days hold some.
TEST(Baselines, TheLearnedUsualAmountIsOverTheDaysWithData) {
  auto withGaps = history("a", {30, 30, 30, 30, 30});
  withGaps.insert(withGaps.end(), 9, Baselines::Day{});  // nine recent days the history has nothing for
  const Baselines::Past past{{Metric::cpu, withGaps}};
  EXPECT_EQ(Baselines::learnedUsual(past, Metric::cpu, "a"), 30);
  EXPECT_LT(Baselines::usual("a", withGaps), 30);  // counted as 0, the gaps pull it down
  EXPECT_EQ(Baselines::learnedUsual(past, Metric::memory, "a"), std::nullopt);
  const Baselines::Past tooFew{{Metric::cpu, history("a", {30, 30, 30, 30})}};
  EXPECT_EQ(Baselines::learnedUsual(tooFew, Metric::cpu, "a"), std::nullopt);
}

TEST(Baselines, UnusualNeedsFiveDaysTheFloorAndTwoAndAHalfTimesTheUsual) {
  const auto nine = history("a", {10, 0, 0, 0, 0, 0, 20, 20, 20});
  auto judge = [&](Metric metric, double today, const std::vector<Baselines::Day>& before,
                   AppIdentity::Kind kind = AppIdentity::Kind::app) {
    return Baselines::unusual(metric, {AppTotal{app("a", kind), today}}, before, 10);
  };
  EXPECT_EQ(judge(Metric::cpu, 50, nine).size(), 1u);  // 50 >= 20 × 2.5
  EXPECT_TRUE(judge(Metric::cpu, 49.9, nine).empty());
  auto found = judge(Metric::cpu, 50, nine);
  EXPECT_EQ(found[0].usual, 20);
  EXPECT_EQ(found[0].ratio(), 2.5);

  // Only days with data count: four of them judge nothing, five judge.
  auto four = history("b", {1, 1, 1, 1});
  four.insert(four.begin(), 10, Baselines::Day{});
  EXPECT_TRUE(judge(Metric::cpu, 90, four).empty());
  const auto five = history("b", {1, 1, 1, 1, 1});
  EXPECT_EQ(judge(Metric::cpu, 90, five).size(), 1u);

  // An app never seen before qualifies from the floor, with no ratio and a
  // score of 1,002.5.
  auto fresh = judge(Metric::cpu, 3.0, five);
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(fresh[0].ratio(), std::nullopt);
  EXPECT_EQ(Baselines::score(fresh[0]), 1002.5);
  EXPECT_TRUE(judge(Metric::cpu, 2.9, five).empty());

  struct Floor {
    Metric metric;
    double below, at;
  };
  for (const auto& f : {Floor{Metric::cpu, 2.99, 3}, Floor{Metric::memory, 499'999'999, 500'000'000},
                        Floor{Metric::energy, 199.9, 200}, Floor{Metric::gpu, 2.9, 3}}) {
    EXPECT_TRUE(judge(f.metric, f.below, five).empty()) << toString(f.metric);
    EXPECT_EQ(judge(f.metric, f.at, five).size(), 1u) << toString(f.metric);
  }
  for (Metric m : {Metric::diskRead, Metric::diskWrite, Metric::netIn, Metric::netOut, Metric::energyImpact})
    EXPECT_TRUE(judge(m, 1e15, five).empty()) << toString(m);

  EXPECT_TRUE(judge(Metric::cpu, 400, five, AppIdentity::Kind::system).empty());
}

TEST(Baselines, UnusualAppsAreRankedByScoreAndLimited) {
  auto days = history("steady", {10, 10, 10, 10, 10});
  for (auto& day : days) day.push_back(AppTotal{app("steady2"), 10});
  const std::vector<AppTotal> today{{app("steady2"), 25},  // 2.5 times its usual
                                    {app("steady"), 30},   // 3 times
                                    {app("new"), 6}};      // never seen: 1,005
  auto found = Baselines::unusual(Metric::cpu, today, days, 10);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].app.id, "new");
  EXPECT_EQ(found[1].app.id, "steady");
  EXPECT_EQ(found[2].app.id, "steady2");
  EXPECT_EQ(Baselines::unusual(Metric::cpu, today, days, 1).size(), 1u);
  EXPECT_TRUE(Baselines::unusual(Metric::cpu, today, days, 0).empty());

  UnusualUsage usage{app("a"), Metric::memory, 1, 0};
  EXPECT_EQ(usage.id(), std::string("a\x1f") + "memory");
  EXPECT_EQ(usage.id().size(), 8u);
}

// A store whose answers are set per metric; the past days per metric list
// the same apps every day.
class FakeDailyStore final : public DailyHistoryStore {
 public:
  std::map<Metric, std::vector<AppTotal>> pastAnswer;
  std::map<Metric, std::vector<AppTotal>> todayAnswer;
  Date todayStart;
  bool failPast = false;
  std::vector<std::pair<Date, Date>> asked;

  std::expected<std::vector<AppTotal>, StoreError> topApps(Metric metric, Date from, Date to, int limit) override {
    asked.emplace_back(from, to);
    EXPECT_EQ(limit, 30);
    if (from >= todayStart) return todayAnswer[metric];
    if (failPast) return std::unexpected(StoreError{StoreError::Kind::database, 1, "locked"});
    return pastAnswer[metric];
  }
  std::expected<std::vector<DayValue>, StoreError> dailyValues(Metric, int) override { return {}; }
  std::expected<std::vector<SeriesPoint>, StoreError> series(Metric, const std::optional<std::string>&, Date,
                                                             Date) override {
    return {};
  }
  std::expected<std::vector<AppTotal>, StoreError> appTotals(const std::vector<Metric>&, Date, Date, int) override {
    return {};
  }
  std::expected<double, StoreError> total(const std::vector<Metric>&, Date, Date) override { return 0; }
  std::expected<std::optional<Date>, StoreError> firstRecorded() override { return std::nullopt; }
};

TEST(Baselines, ReadsFourteenDaysPerMetricAndJudgesToday) {
  const LocalCalendar berlin("Europe/Berlin");
  const Date today = berlin.date(2026, 3, 30);  // the day after the clocks went forward
  FakeDailyStore store;
  store.todayStart = today;
  store.pastAnswer[Metric::cpu] = {AppTotal{app("a"), 10}};
  store.pastAnswer[Metric::memory] = {AppTotal{app("a"), 1e9}};

  auto past = Baselines::readPast(store, today, berlin);
  ASSERT_EQ(store.asked.size(), 42u);
  EXPECT_EQ(store.asked.front().first, berlin.date(2026, 3, 16));  // oldest first
  EXPECT_EQ(store.asked[13].first, berlin.date(2026, 3, 29));
  EXPECT_EQ(store.asked[13].second, today);
  EXPECT_EQ(past[Metric::cpu].size(), 14u);
  EXPECT_EQ(Baselines::daysLearned(past), 14);
  EXPECT_EQ(Baselines::usual("a", past[Metric::cpu]), 10);

  store.todayAnswer[Metric::cpu] = {AppTotal{app("a"), 40}, AppTotal{app("b"), 5}, AppTotal{app("c"), 4},
                                    AppTotal{app("d"), 3.5}};
  store.todayAnswer[Metric::memory] = {AppTotal{app("a"), 5e9}};
  store.todayAnswer[Metric::energy] = {AppTotal{app("e"), 300}};
  // cpu gives b (1,004.17), c (1,003.3), d (1,002.9): three at most; a is cut.
  // memory gives a (5); energy gives e (no past days: nothing).
  auto found = Baselines::readToday(store, past, today, today + std::chrono::hours(10), 4);
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].app.id, "b");
  EXPECT_EQ(found[1].app.id, "c");
  EXPECT_EQ(found[2].app.id, "d");
  EXPECT_EQ(found[3].app.id, "a");
  EXPECT_EQ(found[3].metric, Metric::memory);
  EXPECT_TRUE(Baselines::readToday(store, past, today, today + std::chrono::hours(10), 0).empty());

  // A failing store reads as empty days, which are not learned.
  store.failPast = true;
  auto nothing = Baselines::readPast(store, today, berlin);
  EXPECT_EQ(nothing[Metric::cpu].size(), 14u);
  EXPECT_EQ(Baselines::daysLearned(nothing), 0);
  EXPECT_EQ(Baselines::daysLearned({}), 0);
}

TEST(Baselines, DaysLearnedCountsOnlyTheCPUList) {
  Baselines::Past past;
  past[Metric::cpu] = history("a", {1, 1, 1, 1});
  past[Metric::cpu].insert(past[Metric::cpu].begin(), 10, Baselines::Day{});
  past[Metric::memory] = history("a", std::vector<double>(14, 1));
  EXPECT_EQ(Baselines::daysLearned(past), 4);
}

}  // namespace baselines_tests
}  // namespace ombrelith::core
