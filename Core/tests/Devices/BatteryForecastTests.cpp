/*
 * Checks the forecasts for battery wear and for a filling disk. Daily battery readings are summed
 * up by month, turned into cycles per month, and extended to the time a target capacity is
 * reached, by the capacity trend first and by cycles otherwise. Readings may lack a capacity or a
 * count. Too few or too close readings give no forecast instead of a wild one.
 */
#include <gtest/gtest.h>

#include "Core/Devices/BatteryForecast.h"
#include "Core/Foundation/LocalCalendar.h"

namespace ombrelith::core {
namespace battery_forecast_tests {

using BHF = BatteryHealthForecast;

// Built once on first use and shared, so all month boundaries are taken in the same zone.
const LocalCalendar& calendar() {
  static const LocalCalendar c("Europe/Berlin");
  return c;
}

// Noon keeps the reading well inside its day.
Date on(int month, int day) { return calendar().date(2026, month, day, 12); }
// Counts days of exactly 86,400 seconds, so fractions work and no clock change disturbs the rates.
Date dayN(double n) { return dateFromReference(800'000'000 + 86'400 * n); }

BatteryDay bd(Date day, std::optional<double> capacity, std::optional<std::int64_t> cycles) {
  return BatteryDay{day, capacity, cycles, 0};
}

TEST(BatteryHealthForecast, Months) {
  EXPECT_TRUE(BHF::months({}, calendar()).empty());
  // The days are out of order on purpose. January takes its last capacity, 97, and counts 130 -
  // 100 = 30 cycles. April counts from January's 130 across the months without a count: 150 - 130
  // = 20. May ends at 12, below April's 150, and is held at 0.
  const std::vector<BatteryDay> days{
      bd(on(4, 3), std::nullopt, 150),          bd(on(1, 20), 97, 130), bd(on(1, 2), 98, 100),
      bd(on(2, 10), 96, std::nullopt),           // capacity but no count: the carry stays
      bd(on(3, 5), std::nullopt, std::nullopt),  // neither: left out
      bd(on(5, 1), std::nullopt, 10),            // counter reset
      bd(on(5, 30), std::nullopt, 12),
  };
  EXPECT_EQ(BHF::months(days, calendar()), (std::vector<BatteryMonth>{{calendar().date(2026, 1, 1), 97, 30},
                                                                      {calendar().date(2026, 2, 1), 96, std::nullopt},
                                                                      {calendar().date(2026, 4, 1), std::nullopt, 20},
                                                                      {calendar().date(2026, 5, 1), std::nullopt, 0}}));
  // A day at local midnight belongs to its own month, not the one before.
  EXPECT_EQ(BHF::months({bd(calendar().date(2026, 6, 1), 90, std::nullopt)}, calendar())[0].month,
            calendar().date(2026, 6, 1));
}

TEST(BatteryHealthForecast, CyclesPerMonth) {
  EXPECT_EQ(BHF::cyclesPerMonth({}), std::nullopt);
  // Seven cycles in 14 days make 7 / 14 * 30.44 = 15.22 a month. Day 20 has no count and must not
  // stretch the span. Thirteen days are too short.
  EXPECT_NEAR(*BHF::cyclesPerMonth({bd(dayN(14), 99, 207), bd(dayN(0), 99, 200), bd(dayN(20), 99, std::nullopt)}),
              15.22, 1e-9);
  EXPECT_EQ(BHF::cyclesPerMonth({bd(dayN(0), 99, 200), bd(dayN(13), 99, 207)}), std::nullopt);
  EXPECT_LT(*BHF::cyclesPerMonth({bd(dayN(0), 99, 200), bd(dayN(20), 99, 150)}), 0);  // not clamped
}

// With n readings the span is n - 1 days, which matters at the limits below.
std::vector<BatteryDay> falling(double from, double perDay, int days) {
  std::vector<BatteryDay> out;
  for (int i = 0; i < days; ++i) out.push_back(bd(dayN(i), from - perDay * i, std::nullopt));
  return out;
}

TEST(BatteryHealthForecast, MonthsUntilByTheCapacityTrend) {
  // The last of 60 readings is 90 - 5.9 = 84.1, so 4.1 points remain, and 0.1 a day is 3.044 a
  // month. A battery already at the target gives 0 even with a single reading.
  EXPECT_NEAR(*BHF::monthsUntil(80, falling(90, 0.1, 60)), 4.1 / 3.044, 1e-9);
  EXPECT_EQ(BHF::monthsUntil(80, falling(90, 0.1, 30)), std::nullopt);   // 29 days
  EXPECT_EQ(BHF::monthsUntil(80, falling(90, 0, 60)), std::nullopt);     // flat
  EXPECT_EQ(BHF::monthsUntil(80, falling(90, -0.1, 60)), std::nullopt);  // rising
  EXPECT_EQ(BHF::monthsUntil(80, {bd(dayN(0), 80, std::nullopt)}), 0.0);
  EXPECT_EQ(BHF::monthsUntil(80, {}), std::nullopt);
}

TEST(BatteryHealthForecast, MonthsUntilByCycles) {
  // 20 cycles a month, 200 cycles for 10 points: 200 cycles to go, 10 months.
  const std::vector<BatteryDay> worn{bd(dayN(0), std::nullopt, 180), bd(dayN(30.44), 90, 200)};
  EXPECT_NEAR(*BHF::monthsUntilByCycles(80, worn), 10, 1e-9);
  // So few cycles say too little about wear. In the next line the capacity is still 100, so there
  // is no loss to divide by.
  EXPECT_EQ(BHF::monthsUntilByCycles(80, {bd(dayN(0), 90, 0), bd(dayN(30), 90, 49)}), std::nullopt);
  EXPECT_EQ(BHF::monthsUntilByCycles(80, {bd(dayN(0), 100, 100), bd(dayN(30), 100, 200)}), std::nullopt);
  // The target is already passed, so the answer is 0 without needing any rate.
  EXPECT_EQ(BHF::monthsUntilByCycles(80, {bd(dayN(0), 75, 10)}), 0.0);
  EXPECT_EQ(BHF::monthsUntilByCycles(80, {bd(dayN(0), std::nullopt, 100)}), std::nullopt);
  // The last capacity and the last count are looked up separately.
  EXPECT_NEAR(*BHF::monthsUntilByCycles(80, {bd(dayN(0), 90, 180), bd(dayN(30.44), std::nullopt, 200)}), 10, 1e-9);

  // The estimate falls back on cycles only when the trend gives nothing.
  EXPECT_NEAR(*BHF::estimate(80, worn), 10, 1e-9);
  auto trend = falling(90, 0.1, 60);
  // These counts alone would give a rate too, so the unchanged result shows that the capacity
  // trend goes first.
  trend.back().cycleCount = 500;
  trend.front().cycleCount = 0;
  EXPECT_NEAR(*BHF::estimate(80, trend), 4.1 / 3.044, 1e-9);
}

// Counts back from the last value: each earlier day has perDay more free, so a positive perDay
// means the disk is filling.
std::vector<DayValue> freeSpace(double last, double perDay, int count) {
  std::vector<DayValue> out;
  for (int i = 0; i < count; ++i) {
    const double v = last + perDay * (count - 1 - i);
    out.push_back(DayValue{dayN(i), v, v});
  }
  return out;
}

// Six days are too few, and a loss of 5e7 a day, 400 days to go, is too slow to report. Otherwise
// 2e10 left at 1e9 a day gives 20 days. No space left gives 0, not a negative number.
TEST(DiskForecast, DaysUntilFull) {
  EXPECT_EQ(DiskForecast::daysUntilFull(freeSpace(2e10, 1e9, 6)), std::nullopt);
  EXPECT_EQ(DiskForecast::daysUntilFull(freeSpace(2e10, 0, 10)), std::nullopt);
  EXPECT_EQ(DiskForecast::daysUntilFull(freeSpace(2e10, 5e7, 10)), std::nullopt);
  EXPECT_NEAR(*DiskForecast::daysUntilFull(freeSpace(2e10, 1e9, 10)), 20, 1e-9);
  EXPECT_EQ(DiskForecast::daysUntilFull(freeSpace(-1e9, 1e9, 10)), 0.0);
  // All on one day: the days do not spread.
  std::vector<DayValue> sameDay(8, DayValue{dayN(0), 1e9, 1e9});
  EXPECT_EQ(DiskForecast::daysUntilFull(sameDay), std::nullopt);
}

}  // namespace battery_forecast_tests
}  // namespace ombrelith::core
