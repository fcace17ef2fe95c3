/*
 * Checks how recorded charger uses are grouped by rating into summaries, and how each pair of
 * chargers then gets a verdict on which one fills the battery faster. Speeds are compared only
 * under equal conditions, meaning the same band and the same warm and busy flags. The cases sit
 * right at the limits for time, points gained and speed ratio, so moving a limit shows up as a
 * changed verdict.
 */
#include <gtest/gtest.h>

#include "Core/Devices/ChargerComparison.h"

namespace ombrelith::core {
namespace charger_comparison_tests {

using B = ChargeBand;
using CC = ChargerComparison;

// Counts in fixed steps of 86,400 seconds without a calendar; a negative n gives an earlier day.
Date day(int n) { return dateFromReference(800'000'000 + 86'400.0 * n); }

// Leaves the delivered amounts at 0 and the peak absent, so a test that needs them sets them
// afterwards.
ChargerUse use(std::int64_t rating, std::optional<B> band, double seconds, double percent,
               std::optional<bool> warm = std::nullopt, bool busy = false) {
  return ChargerUse{day(0), rating, ChargeCondition{band, warm, busy}, seconds, percent, 0, 0, std::nullopt};
}

TEST(ChargerComparison, EmptyAndSingleCharger) {
  EXPECT_EQ(CC::read({}), (CC{{}, {}, std::nullopt}));
  const auto one = CC::read({use(96, B::low, 100, 5)});
  EXPECT_EQ(one.chargers.size(), 1u);
  EXPECT_TRUE(one.verdicts.empty());
}

TEST(ChargerComparison, ChargerSummaries) {
  auto a = use(96, B::low, 600, 10);
  a.deliveredWattSeconds = 30'000;
  a.deliveredSeconds = 500;
  a.peakWatts = 70;
  auto b = use(96, B::high, 599, 2, true, true);
  b.deliveredWattSeconds = 10'000;
  b.deliveredSeconds = 100;
  auto full = use(96, std::nullopt, 5000, 0);
  full.deliveredWattSeconds = 99'999;  // not charging: left out of the average
  full.deliveredSeconds = 1;
  full.peakWatts = 80;  // but its peak counts
  auto lowAgain = use(96, B::low, 300, 5, false);
  lowAgain.day = day(-3);

  const auto c = CC::read({a, b, full, lowAgain});
  ASSERT_EQ(c.chargers.size(), 1u);
  const auto& charger = c.chargers[0];
  EXPECT_EQ(charger.id(), 96);
  EXPECT_EQ(charger.chargingSeconds, 600 + 599 + 300);
  // Both charging uses with delivered power are pooled before dividing: (30,000 + 10,000) / (500 +
  // 100), about 66.7 W. The mean of their separate averages, 60 and 100 W, would be 80.
  EXPECT_EQ(charger.averageDeliveredWatts, 40'000.0 / 600);
  EXPECT_EQ(charger.peakDeliveredWatts, 80);
  // low: 900 s across warm flags, 15 points; high: 599 s is too little.
  EXPECT_EQ(charger.fillSpeed, (std::map<B, double>{{B::low, 15.0 / 900 * 3600}}));
  // The earliest day counts, although that use comes last in the list.
  EXPECT_EQ(c.since, day(-3));

  // Only plugged in at full: nothing but the peak.
  const auto idle = CC::read({full}).chargers[0];
  // Without charging time there is no average and no fill speed, even though the use carries
  // delivered energy.
  EXPECT_EQ(idle, (CC::Charger{96, 0, std::nullopt, 80, {}}));
  // 600 s in a band is enough for a speed.
  EXPECT_EQ(CC::read({use(30, B::high, 600, 4)}).chargers[0].fillSpeed, (std::map<B, double>{{B::high, 24}}));
}

TEST(ChargerComparison, VerdictsForEveryPairInRatingOrder) {
  // The ratings are passed out of order to show that the result is sorted from highest to lowest;
  // the pairs then run first with second, first with third, second with third. Ten seconds are too
  // short to match, so each verdict reports 0 matched seconds.
  const auto c = CC::read({use(30, B::low, 10, 1), use(96, B::low, 10, 1), use(67, B::low, 10, 1)});
  ASSERT_EQ(c.chargers.size(), 3u);
  EXPECT_EQ(c.chargers[0].ratingWatts, 96);
  EXPECT_EQ(c.chargers[1].ratingWatts, 67);
  EXPECT_EQ(c.chargers[2].ratingWatts, 30);
  EXPECT_EQ(c.verdicts,
            (std::vector<CC::Verdict>{CC::TooLittle{96, 67, 0}, CC::TooLittle{96, 30, 0}, CC::TooLittle{67, 30, 0}}));
}

TEST(ChargerComparison, VerdictOfAPair) {
  struct Case {
    const char* what;
    std::vector<ChargerUse> uses;
    CC::Verdict expected;
  };
  // A pair matches the smaller of the two times in each shared condition. A speed verdict needs
  // 3,600 matched seconds and 20 points on both sides; TooLittle still carries the seconds that
  // did match, hence 3600 when only the points fall short. The ratio limit is inclusive: 23 / 20 =
  // 1.15 is faster, 22.98 / 20 = 1.149 is not. Faster names the quicker charger first, whatever
  // its rating.
  const Case cases[] = {
      {"1.149 times as fast is about the same",
       {use(96, B::low, 3600, 22.98), use(60, B::low, 3600, 20)},
       CC::AboutTheSame{96, 60, 3600}},
      {"1.15 times as fast is faster",
       {use(96, B::low, 3600, 23), use(60, B::low, 3600, 20)},
       CC::Faster{96, 60, 1.15, 3600}},
      {"the lower rating can be the faster",
       {use(96, B::low, 3600, 20), use(60, B::low, 3600, 30)},
       CC::Faster{60, 96, 1.5, 3600}},
      {"identical speeds: the higher rating first",
       {use(60, B::low, 3600, 25), use(96, B::low, 3600, 25)},
       CC::AboutTheSame{96, 60, 3600}},
      {"a cell of 899 s is left out, however long the other",
       {use(96, B::low, 36000, 200), use(60, B::low, 899, 30)},
       CC::TooLittle{96, 60, 0}},
      {"matched 3599 s is too little",
       {use(96, B::low, 3599, 30), use(60, B::low, 5000, 30)},
       CC::TooLittle{96, 60, 3599}},
      {"19.9 points on one side is too little",
       {use(96, B::low, 3600, 30), use(60, B::low, 3600, 19.9)},
       CC::TooLittle{96, 60, 3600}},
      {"no points gained is too little",
       {use(96, B::low, 3600, 0), use(60, B::low, 3600, 30)},
       CC::TooLittle{96, 60, 3600}},
      {"different warm flags do not match",
       {use(96, B::low, 3600, 30, true), use(60, B::low, 3600, 30, false)},
       CC::TooLittle{96, 60, 0}},
      {"uses that are not charging are never matched",
       {use(96, std::nullopt, 9000, 30), use(60, std::nullopt, 9000, 30)},
       CC::TooLittle{96, 60, 0}},
      // low: both 3000 s; middle: 2000 s against 1000 s, so 1000 s match.
      // Both are weighted on the same seconds: A at 30 and 36 points an hour,
      // B at 60 and 36.
      {"several conditions, weighted by matched seconds",
       {use(96, B::low, 3000, 25), use(96, B::middle, 2000, 20), use(60, B::low, 3000, 50),
        use(60, B::middle, 1000, 10)},
       CC::Faster{60, 96,
                  (50.0 / 3000 * 3600 * 3000 + 10.0 / 1000 * 3600 * 1000) /
                      (25.0 / 3000 * 3600 * 3000 + 20.0 / 2000 * 3600 * 1000),
                  4000}},
  };
  // In the last case the weighted sums are 60 × 3000 + 36 × 1000 = 216,000 and 30 × 3000 + 36 ×
  // 1000 = 126,000, so the 60 W charger is about 1.71 times as fast over 4,000 matched seconds.
  for (const auto& c : cases) {
    const auto comparison = CC::read(c.uses);
    ASSERT_EQ(comparison.verdicts.size(), 1u) << c.what;
    EXPECT_EQ(comparison.verdicts[0], c.expected) << c.what;
  }
}

}  // namespace charger_comparison_tests
}  // namespace ombrelith::core
