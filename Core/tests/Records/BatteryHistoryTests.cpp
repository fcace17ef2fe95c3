/*
 * Checks how battery readings over time become a last charge time, a daily drain and an estimate
 * of the days left, and how a battery day is written as JSON. Test readings are given as pairs of
 * hours and percent, which at() and levels() turn into dated points. The insight is then compared
 * with figures worked out by hand in a table.
 */
#include <gtest/gtest.h>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Records/BatteryHistory.h"

namespace ombrelith::core {
namespace battery_history_tests {

// Hours count from a fixed moment, so at(1) is 3600 seconds after at(0) and no test depends on the
// real clock.
Date at(double hours) { return dateFromReference(700'000'000 + hours * 3600); }

// Levels read at the given hours.
std::vector<DeviceBatteryPoint> levels(std::initializer_list<std::pair<double, double>> hoursAndLevels) {
  std::vector<DeviceBatteryPoint> out;
  for (auto [h, p] : hoursAndLevels) out.push_back({at(h), p});
  return out;
}

// An empty field means that no such figure may be given. In every row drainPerDay and daysLeft are
// both present or both absent, which the loop below relies on when it checks them together.
struct InsightCase {
  const char* name;
  std::vector<DeviceBatteryPoint> points;
  std::optional<Date> lastCharged;
  std::optional<double> drainPerDay;
  std::optional<double> daysLeft;
};

TEST(DeviceBatteryInsight, FollowsTheChargeAndDrainRules) {
  // Drain runs from the start of the last discharge to the last point and needs a fall of at least
  // 3 points over at least 6 hours. From 84 at hour 1 to 70 at hour 8 is 14 points in 7 hours, or
  // 48 a day, leaving 70 / 48 days. That discharge starts at 84 although the rise of 4 from 80 is
  // too small to count as a charge.
  const InsightCase cases[] = {
      {"no points", {}, std::nullopt, std::nullopt, std::nullopt},
      {"one point", levels({{0, 50}}), std::nullopt, std::nullopt, std::nullopt},
      {"charge then a short discharge", levels({{0, 40}, {1, 90}, {2, 85}, {3, 80}}), at(1), std::nullopt,
       std::nullopt},
      {"a rise under 5 points is no charge", levels({{0, 80}, {1, 84}, {8, 70}}), std::nullopt, 48.0, 70.0 / 48},
      {"never rising: drain from the first point", levels({{0, 90}, {12, 80}, {24, 60}}), std::nullopt, 30.0, 2.0},
      {"last point higher: no drain", levels({{0, 50}, {5, 40}, {6, 60}}), at(6), std::nullopt, std::nullopt},
      {"exactly 3 points over exactly 6 hours", levels({{0, 60}, {6, 57}}), std::nullopt, 12.0, 57.0 / 12},
      {"2.9 points over a day is too little", levels({{0, 60}, {24, 57.1}}), std::nullopt, std::nullopt, std::nullopt},
      {"a charge in steps counts from its start", levels({{0, 20}, {1, 22}, {2, 22}, {3, 26}, {10, 22}}), at(3),
       4 / (7.0 / 24), 22 / (4 / (7.0 / 24))},
      {"equal levels belong to the discharge", levels({{0, 30}, {1, 100}, {2, 100}, {30, 80}}), at(1),
       20.0 / (29.0 / 24), 80 / (20.0 / (29.0 / 24))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceBatteryInsight insight(c.points, at(1000));
    EXPECT_EQ(insight.lastCharged, c.lastCharged);
    // ASSERT ends the whole test here, because the lines below dereference both optionals and must
    // not reach an empty one.
    ASSERT_EQ(insight.drainPerDay.has_value(), c.drainPerDay.has_value());
    ASSERT_EQ(insight.daysLeft.has_value(), c.daysLeft.has_value());
    if (c.drainPerDay) {
      EXPECT_NEAR(*insight.drainPerDay, *c.drainPerDay, 1e-9);
      EXPECT_NEAR(*insight.daysLeft, *c.daysLeft, 1e-9);
    }
  }
}

TEST(DeviceBatteryInsight, HistoryAsksItsOwnPointsAndIgnoresNow) {
  DeviceBatteryHistory h{"mouse-1", "Mouse", PeripheralBattery::Kind::mouse, levels({{0, 80}, {1, 84}, {8, 70}})};
  // The current time is passed in but must not change the result: hour 9 and hour 900 give equal
  // insights for the same points.
  EXPECT_EQ(h.insight(at(9)), h.insight(at(900)));
  EXPECT_EQ(h.insight(at(9)).drainPerDay, DeviceBatteryInsight(h.points, at(0)).drainPerDay);
}

TEST(BatteryDay, JsonLeavesOutAbsentFieldsAndRequiresTheOthers) {
  // The absent cycle count must vanish from the text, not appear as null.
  BatteryDay day{dateFromReference(700'000'000), 91.5, std::nullopt, 42.5};
  EXPECT_EQ(json::encodeText(day), R"({"day":700000000,"maxCapacityPercent":91.5,"minutesOnBattery":42.5})");
  EXPECT_EQ(json::decodeText<BatteryDay>(json::encodeText(day)), day);

  auto withCycles = json::decodeText<BatteryDay>(R"({"day":1,"cycleCount":312,"minutesOnBattery":0})");
  ASSERT_TRUE(withCycles);
  EXPECT_EQ(withCycles->cycleCount, 312);
  EXPECT_EQ(withCycles->maxCapacityPercent, std::nullopt);

  // minutesOnBattery is required, while capacity and cycle count may be missing. A cycle count of
  // 1.5 fails the decode instead of being cut to 1.
  EXPECT_FALSE(json::decodeText<BatteryDay>(R"({"day":1})"));
  EXPECT_FALSE(json::decodeText<BatteryDay>(R"({"day":1,"cycleCount":1.5,"minutesOnBattery":0})"));
}

}  // namespace battery_history_tests
}  // namespace ombrelith::core
