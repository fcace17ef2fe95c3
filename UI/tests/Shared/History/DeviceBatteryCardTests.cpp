/*
 * Checks the texts of the device battery card: how many days a range asks for, the line about
 * charging and time left, and when a level counts as low.
 */
#include "UI/Shared/History/DeviceBatteryCard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace ombrelith::ui {
namespace device_battery_tests {

using core::Date;
using std::chrono::hours;

// A fixed time, so the ages in the texts don't drift with the clock.
const Date now = Date{} + hours(24 * 9000);

TEST(DeviceBatteryTexts, DaysAskedForByRange) {
  EXPECT_EQ(DeviceBatteryTexts::days(core::HistoryRange::h12), 1);
  EXPECT_EQ(DeviceBatteryTexts::days(core::HistoryRange::h24), 1);
  EXPECT_EQ(DeviceBatteryTexts::days(core::HistoryRange::d7), 7);
  EXPECT_EQ(DeviceBatteryTexts::days(core::HistoryRange::y1), 365);
}

TEST(DeviceBatteryTexts, InsightTexts) {
  // Charged from 40 % to 100 %, then down to 88 % over 12 hours: 24 points a day.
  const std::vector<core::DeviceBatteryPoint> charged{
      {now - hours(20), 40}, {now - hours(14), 100}, {now - hours(8), 94}, {now - hours(2), 88}};
  const auto insight = core::DeviceBatteryInsight(charged, now);
  // The last charge ended at 100 % 14 hours ago; 88 points at 24 a day last 3.7 days, shown as 4.
  EXPECT_EQ(DeviceBatteryTexts::insightText(insight, now), "Charged 14 hours ago · about 4 days left");
  const auto single = core::DeviceBatteryInsight({{now, 50}}, now);
  EXPECT_EQ(DeviceBatteryTexts::insightText(single, now),
            "Ombrelith notes the level every 10 minutes while it's connected.");
  // Starts from no points, so only the time left is written.
  core::DeviceBatteryInsight soon({}, now);
  soon.daysLeft = 0.01;  // at least an hour
  EXPECT_EQ(DeviceBatteryTexts::insightText(soon, now), "about 1 hour left");
  // Low includes 20 itself, and a device without readings counts as low too.
  EXPECT_TRUE(DeviceBatteryTexts::isLow({"a", "a", {}, {{now, 20}}}));
  EXPECT_FALSE(DeviceBatteryTexts::isLow({"a", "a", {}, {{now, 21}}}));
  EXPECT_TRUE(DeviceBatteryTexts::isLow({"a", "a", {}, {}}));
}

}  // namespace device_battery_tests
}  // namespace ombrelith::ui
