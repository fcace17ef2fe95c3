#include <gtest/gtest.h>

#include "Core/Devices/BatterySeries.h"

namespace ombrelith::core {
namespace battery_series_tests {

Date t(double seconds) { return dateFromReference(800'000'000 + seconds); }

std::vector<SeriesPoint> levels(std::initializer_list<double> values) {
  std::vector<SeriesPoint> out;
  double at = 0;
  for (double v : values) out.push_back(SeriesPoint{t(at += 300), v, v});
  return out;
}

TEST(ChargeSessions, CountsRisesOfTenPointsOrMore) {
  struct Case {
    std::vector<SeriesPoint> levels;
    std::int64_t charges;
  };
  const Case cases[] = {
      {levels({}), 0},
      {levels({50}), 0},
      {levels({20, 35, 34, 50, 49, 80}), 1},  // dips of one point do not end the rise
      {levels({20, 29, 40, 38.9, 50}), 2},    // 20 points, then 11.1 from 38.9
      {levels({50, 59.9, 40, 49.9}), 0},      // rises of 9.9
      {levels({80, 60, 40, 20}), 0},
      {levels({30, 40, 39, 38, 37, 50}), 2},  // 38 ends a rise of exactly 10; 38 to 50 is another
  };
  for (const auto& c : cases) EXPECT_EQ(ChargeSessions::count(c.levels), c.charges);
}

TEST(BatteryFlow, GathersChangesOfAPointOrMore) {
  using T = BatteryFlow::Totals;
  struct Case {
    std::vector<SeriesPoint> levels;
    T totals;
  };
  const Case cases[] = {
      {levels({}), T{0, 0}},
      {levels({50}), T{0, 0}},
      {levels({80, 79.5, 79, 78.4}), T{1.0, 0}},
      {levels({50, 40, 60}), T{10, 20}},
      {levels({50, 50.5, 51, 50.2}), T{0, 1}},
  };
  for (const auto& c : cases) {
    const auto totals = BatteryFlow::totals(c.levels);
    EXPECT_DOUBLE_EQ(totals.used, c.totals.used);
    EXPECT_DOUBLE_EQ(totals.charged, c.totals.charged);
  }
}

TEST(BatteryTemperatureSummary, Sides) {
  using S = BatteryTemperatureSummary;
  const Date start = t(0);
  EXPECT_EQ(S::read({}, {}, start), std::nullopt);
  EXPECT_EQ(S::read({{t(-10), 30, 31}}, {{t(-1), 30, 31}}, start), std::nullopt);

  // Only the charging series in range; a point below the range start is left out;
  // a maximum below the average gives way to the average.
  const auto charging = S::read({{t(-5), 90, 90}, {t(0), 30, 34}, {t(60), 40, 20}}, {{t(-5), 50, 50}}, start);
  EXPECT_EQ(charging, (S{S::Side{35, 40}, std::nullopt, std::nullopt}));

  const auto both = S::read({{t(1800), 30, 30}}, {{t(2000), 28, 33}, {t(2400), 30, 31}}, start);
  EXPECT_EQ(both, (S{S::Side{30, 30}, S::Side{29, 33}, std::nullopt}));

  // The earliest point over 1,800 s after the start is reported.
  EXPECT_EQ(S::read({}, {{t(1801), 28, 33}}, start)->since, t(1801));
  EXPECT_EQ(S::read({{t(5000), 1, 1}}, {{t(1801), 28, 33}}, start)->since, t(1801));
}

}  // namespace battery_series_tests
}  // namespace ombrelith::core
