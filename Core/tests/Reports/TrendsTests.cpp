/*
 * Checks how two periods are compared: the change of each ranked app, the apps whose memory grew
 * enough to list, and when a battery drains faster than usual. The inputs are short lists built by
 * trendApp, and several cases sit just on either side of a limit, so a shifted threshold or
 * rounding rule fails here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Foundation/Formatters.h"
#include "Core/Reports/Trends.h"

namespace ombrelith::core {
namespace trends_tests {

AppTotal trendApp(const std::string& id, double value) { return {AppIdentity{.id = id, .name = id}, value}; }

TEST(PeriodChange, LabelsAndIncreases) {
  struct Case {
    PeriodChange change;
    const char* label;
    bool increase;
  };
  // The label rounds to whole percents, halves away from zero, while isIncrease looks at the
  // unrounded fraction. So 0.0099 reads +1% but is no increase; 0.01 is.
  const Case cases[] = {
      {PeriodChange::newInRanking(), "New", true}, {PeriodChange::by(0.004), "Same", false},
      {PeriodChange::by(-0.004), "Same", false},   {PeriodChange::by(0.005), "+1%", false},
      {PeriodChange::by(0.0099), "+1%", false},    {PeriodChange::by(0.01), "+1%", true},
      {PeriodChange::by(0.12), "+12%", true},      {PeriodChange::by(-0.005), "\u22121%", false},
      {PeriodChange::by(-1), "\u2212100%", false}, 
  };
  // Large changes in the locale's own number style.
  EXPECT_EQ(PeriodChange::by(12.5).label(), "+" + Formatters::percent(1250, 0));
  for (const auto& c : cases) {
    EXPECT_EQ(c.change.label(), c.label) << c.label;
    EXPECT_EQ(c.change.isIncrease(), c.increase) << c.label;
  }
}

TEST(PeriodChange, ChangesAgainstThePreviousPeriod) {
  EXPECT_TRUE(PeriodChange::changes({trendApp("a", 5)}, {}).empty()) << "no previous period: nothing is new";

  // For a, 50 is set against the earlier 100, not 400, giving -0.5. An earlier value of 0 (b)
  // counts as new, just like no earlier entry (c).
  auto changes = PeriodChange::changes(
      {trendApp("a", 150), trendApp("b", 10), trendApp("c", 10), trendApp("d", 0), trendApp("a", 50)},
      {trendApp("a", 100), trendApp("a", 400), trendApp("b", 0), trendApp("d", 20)});
  EXPECT_EQ(changes, (std::map<std::string, PeriodChange>{{"a", PeriodChange::by(-0.5)},  // later entry wins
                                                          {"b", PeriodChange::newInRanking()},
                                                          {"c", PeriodChange::newInRanking()},
                                                          {"d", PeriodChange::by(-1)}}));
}

TEST(Trends, GrowingNeedsRatioAndIncreaseAndSortsByIncrease) {
  const double gb = 1e9;
  // The gains set the order: two 2 GB, one 1 GB, ratio 0.6 GB. small triples but gains only 0.4
  // GB, and absent has no earlier figure to compare with.
  auto grown = Trends::growing(
      {trendApp("ratio", 1.6 * gb), trendApp("low-ratio", 1.4 * gb), trendApp("small", 0.6 * gb),
       trendApp("absent", 9 * gb), trendApp("two", 3 * gb), trendApp("one", 2 * gb)},
      {trendApp("ratio", gb), trendApp("low-ratio", gb), trendApp("small", 0.2 * gb), trendApp("two", 1 * gb),
       trendApp("one", 0.5 * gb), trendApp("one", gb)},  // the largest earlier figure counts
      Trends::memoryRatio, Trends::memoryIncrease);
  ASSERT_EQ(grown.size(), 3u);
  EXPECT_EQ(grown[0], (Trends::Growth{trendApp("two", 0).app, gb, 3 * gb}));
  EXPECT_EQ(grown[1].app.id, "one");
  EXPECT_EQ(grown[1].before, gb);
  EXPECT_EQ(grown[2].app.id, "ratio");
  EXPECT_TRUE(Trends::growing({trendApp("a", 9 * gb)}, {}, 1.5, 0).empty());
}

TEST(Trends, DrainRules) {
  EXPECT_TRUE(Trends::drainsFaster(10, 8));
  EXPECT_FALSE(Trends::drainsFaster(9.9, 8));
  // 3 to 2.4 is the same 1.25 ratio as 10 to 8, so the ratio alone does not decide.
  EXPECT_FALSE(Trends::drainsFaster(3, 2.4));
  EXPECT_FALSE(Trends::drainsFaster(5, 0));

  // A rate needs three hours on battery: 30 percent over 10'800 seconds is 10 an hour.
  EXPECT_EQ(Trends::drainRate({.onBatterySeconds = 10'799, .drainedPercent = 30}), std::nullopt);
  EXPECT_EQ(Trends::drainRate({.onBatterySeconds = 10'800, .drainedPercent = 30}), 10);
}

}  // namespace trends_tests
}  // namespace ombrelith::core
