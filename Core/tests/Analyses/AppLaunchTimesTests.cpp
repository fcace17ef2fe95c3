/*
 * Checks which launch durations are worth keeping and how kept launches are condensed per app into
 * a count, a recent median and an earlier one. All dates hang off one fixed now, so the window
 * edges at 14 and 35 days are hit exactly.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "Core/Analyses/AppLaunchTimes.h"
#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {
namespace app_launch_times_tests {

const Date now = dateFromReference(800'000'000);
Date daysAgo(double days) { return now - ReferenceClock::duration(days * 86400); }

TEST(AppLaunch, WorthKeeping) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double seconds, uptime;
    bool kept;
  };
  // Both limits are inclusive: 120 s is kept and 120.5 s is not, an uptime of 300 is enough and
  // 299.9 is not. Zero, negative and NaN values are refused.
  const Case cases[] = {{120, 300, true},  {0.1, 1e6, true},   {0, 1000, false}, {120.5, 1000, false},
                        {5, 299.9, false}, {nan, 1000, false}, {5, nan, false},  {-1, 1000, false}};
  for (const auto& c : cases)
    EXPECT_EQ(AppLaunch::isWorthKeeping(c.seconds, c.uptime), c.kept) << c.seconds << " " << c.uptime;

  const AppLaunch launch{now, "com.example.app", "Example", 2.5};
  EXPECT_EQ(json::decodeText<AppLaunch>(json::encodeText(launch)), launch);
}

TEST(AppLaunchTimes, ByApp) {
  std::vector<AppLaunch> launches;
  auto add = [&](Date at, const char* app, const char* name, double seconds) {
    launches.push_back({at, app, name, seconds});
  };
  // Slow: recent 1, 2, 3, 10 (the first exactly at the window's start);
  // earlier 1, 1, 1 (the first exactly 35 days back), one older launch.
  add(daysAgo(14), "slow", "Old Name", 1);
  add(daysAgo(1), "slow", "Slow", 2);
  add(daysAgo(2), "slow", "Older", 3);
  // A launch dated a minute after now still counts as recent, and as the newest it supplies the
  // app's name.
  add(now + ReferenceClock::duration(60), "slow", "Slow Newest", 10);
  add(daysAgo(35), "slow", "x", 1);
  add(daysAgo(20), "slow", "x", 1);
  add(daysAgo(30), "slow", "x", 1);
  add(daysAgo(36), "slow", "x", 50);
  // Fast: recent 1, 2, 10; no earlier median.
  add(daysAgo(3), "fast", "Fast", 1);
  add(daysAgo(4), "fast", "Fast", 2);
  add(daysAgo(5), "fast", "Fast", 10);
  // Two recent launches only.
  add(daysAgo(1), "few", "Few", 7);
  add(daysAgo(1), "few", "Few Second", 9);

  // For slow, the recent median is (2 + 3) / 2 = 2.5, and the launch 36 days back still belongs to
  // the count of 8. Three launches are enough for a median, two are not. For few, both launches
  // share a date and the first name stays.
  const auto times = AppLaunchTimes::byApp(launches, now);
  const std::vector<AppLaunchTimes> expected{
      {"slow", "Slow Newest", 8, 2.5, 1.0},
      {"fast", "Fast", 3, 2.0, std::nullopt},
      {"few", "Few", 2, std::nullopt, std::nullopt},
  };
  EXPECT_EQ(times, expected);
  EXPECT_TRUE(times[0].isSlower());
  EXPECT_TRUE(AppLaunchTimes::byApp({}, now).empty());
}

TEST(AppLaunchTimes, IsSlower) {
  // The smallest passing difference tried here: 3.0 against 2.0 is exactly one second.
  EXPECT_TRUE((AppLaunchTimes{"a", "A", 6, 3.0, 2.0}).isSlower());
  EXPECT_FALSE((AppLaunchTimes{"a", "A", 6, 1.9, 1.0}).isSlower());  // ratio holds, difference under a second
  EXPECT_FALSE((AppLaunchTimes{"a", "A", 6, 10.0, std::nullopt}).isSlower());
}

}  // namespace app_launch_times_tests
}  // namespace ombrelith::core
