/*
 * Checks how fifteen-minute series of level, on-battery share and temperature are reduced to daily
 * hours at full, the share of warm charging and the number of low runs, and how these figures lead
 * to advice. The tests describe a history by its exceptions and let a helper build the three
 * series, so a bucket's index ties its level, power and temperature together.
 */
#include <gtest/gtest.h>

#include "Core/Devices/ChargingHabits.h"

namespace ombrelith::core {
namespace charging_habits_tests {

using CH = ChargingHabits;

// Buckets start 900 seconds apart, the same width that is passed to CH::read.
Date at(int i) { return dateFromReference(800'000'000 + 900.0 * i); }

// 288 fifteen-minute buckets: `levels` first, the rest at 50 %; every bucket
// on battery unless `onPower` lists it; temperatures for the listed buckets.
struct History {
  std::vector<double> levels;
  std::vector<int> onPower;
  std::vector<std::pair<int, double>> temperatures;
  // Three days of 96 buckets, which is also the shortest history that gives a result; 287 buckets
  // give none.
  int count = 288;

  std::optional<CH> read() const {
    std::vector<SeriesPoint> level, battery, temperature;
    for (int i = 0; i < count; ++i) {
      const double v = i < static_cast<int>(levels.size()) ? levels[i] : 50;
      level.push_back({at(i), v, v});
      const bool power = std::find(onPower.begin(), onPower.end(), i) != onPower.end();
      // The value is the share of the bucket spent on battery, so 0 stands for on power.
      battery.push_back({at(i), power ? 0.0 : 1.0, 1});
    }
    for (const auto& [i, t] : temperatures) temperature.push_back({at(i), t, t});
    return CH::read(level, battery, temperature, 900);
  }
};

// The end is left out, so range(0, 96) lists 96 buckets.
std::vector<int> range(int from, int to) {
  std::vector<int> out;
  for (int i = from; i < to; ++i) out.push_back(i);
  return out;
}

TEST(ChargingHabits, TooLittleHistory) {
  EXPECT_EQ((History{.count = 287}.read()), std::nullopt);
  EXPECT_TRUE((History{.count = 288}.read()));
}

TEST(ChargingHabits, HoursAtFull) {
  // 96 full buckets on power over 3 days: 8 hours a day.
  std::vector<double> levels(96, 100.0);
  const auto habits = History{levels, range(0, 96)}.read();
  ASSERT_TRUE(habits);
  EXPECT_EQ(habits->days, 3);
  EXPECT_EQ(habits->fullHoursPerDay, 8);
  EXPECT_EQ(habits->advice(), (std::vector<CH::Advice>{CH::SitsAtFull{8}}));
  // Full on battery does not count.
  EXPECT_EQ((History{levels, {}}.read()->fullHoursPerDay), 0);
}

TEST(ChargingHabits, ChargingBuckets) {
  struct Case {
    const char* what;
    std::vector<double> levels;
    std::vector<int> onPower;
    std::vector<std::pair<int, double>> temperatures;
    double warmShare;
    double fullHours;
  };
  // A temperature of 70 makes a bucket warm as soon as it counts as charging, so a share of 0
  // shows that it did not count. The share is taken over charging buckets: with two of them and
  // one temperature it is 0.5. One full bucket is a quarter of an hour over three days, about
  // 0.083 hours a day.
  const Case cases[] = {
      {"94 to 95 is full, not charging; warm would show", {94, 95}, {1}, {{1, 70}}, 0, 900.0 / 3600 / 3},
      {"60 to 60.4 is not charging", {60, 60.4}, {1}, {{1, 70}}, 0, 0},
      {"60 to 61 after a bucket on battery is charging, and warm", {60, 61}, {1}, {{1, 70}}, 1, 0},
      {"a charging bucket without a temperature is not warm", {60, 61, 62}, {1, 2}, {{1, 70}}, 0.5, 0},
      {"a bucket without an on-battery point counts for nothing", {60, 61}, {}, {{1, 70}}, 0, 0},
      {"the first point has no previous one", {61}, {0}, {{0, 70}}, 0, 0},
  };
  for (const auto& c : cases) {
    const auto habits = History{c.levels, c.onPower, c.temperatures}.read();
    ASSERT_TRUE(habits) << c.what;
    EXPECT_DOUBLE_EQ(habits->warmChargingShare, c.warmShare) << c.what;
    EXPECT_DOUBLE_EQ(habits->fullHoursPerDay, c.fullHours) << c.what;
  }
}

TEST(ChargingHabits, LowRuns) {
  // 12, 9, 8, 11, 7, 0, 5: 9, 7 and 5 each start a run; 0 is not low.
  const auto habits = History{{12, 9, 8, 11, 7, 0, 5}}.read();
  ASSERT_TRUE(habits);
  EXPECT_EQ(habits->lowRuns, 3);
  // Low at the very first point starts a run too; off power or on, it counts.
  EXPECT_EQ((History{{5, 20, 5}, {0, 1, 2}}.read()->lowRuns), 2);
}

TEST(ChargingHabits, Advice) {
  struct Case {
    CH habits;
    std::vector<CH::Advice> advice;
  };
  // The limits are inclusive: 8 hours, a share of 0.25 and 4 runs each bring their own advice, in
  // this order. Fine appears only when none of them is reached.
  const Case cases[] = {
      {CH{7.9, 0.2, 3, 1}, {CH::Fine{}}},
      {CH{8, 0.25, 4, 1}, {CH::SitsAtFull{8}, CH::ChargesWarm{0.25}, CH::RunsLow{4}}},
      {CH{0, 0.3, 0, 1}, {CH::ChargesWarm{0.3}}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.habits.advice(), c.advice);
}

}  // namespace charging_habits_tests
}  // namespace ombrelith::core
