/*
 * Runs StartupCosts::measure over tables of short CPU series and compares the window start,
 * settling time and average it returns. Both tests place their points in seconds after one fixed
 * boot time, through bootSeries, so a row reads as a small timeline. The first test passes no
 * login, and measure has to take one from the points; the second passes a login and checks when it
 * is used.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Core/Slowdown/StartupCost.h"

namespace ombrelith::core {
namespace startup_cost_tests {

const Date bootAt = dateFromReference(10'000);

// Points given as (seconds after the boot, CPU average).
std::vector<SeriesPoint> bootSeries(std::initializer_list<std::pair<double, double>> points) {
  std::vector<SeriesPoint> out;
  // The points keep the order written, unsorted, so a row can hand measure a shuffled series. The
  // one number fills both value fields of the point.
  for (auto [after, average] : points)
    out.push_back(SeriesPoint{dateFromReference(referenceSeconds(bootAt) + after), average, average});
  return out;
}

struct StartupCase {
  const char* what;
  std::vector<SeriesPoint> cpu;
  // When false, measure must return nothing and the fields below are not compared.
  bool measured;
  double loginAfterBoot = 0;
  // Seconds from the login, not from the boot; absent in a measured row when no settling is
  // expected.
  std::optional<double> settledAfter;
  double averageCPU = 0;
};

// The first point at or after the boot stands in for the login if it comes at most 1,800 s after
// the boot. In the row starting at 1,800 s, calm begins at 1,920 s, so settling takes 120 s and
// the average is (80 + 30 + 20 + 20) / 4 = 37.5.
TEST(StartupCosts, MeasuresTheWindowAfterTheLogin) {
  // The NaN reading still counts towards the four points needed, but the average is (40 + 20 + 60)
  // / 3 = 40.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const StartupCase cases[] = {
      {"no points", {}, false},
      {"every point before the boot", bootSeries({{-300, 50}, {-240, 50}, {-180, 50}, {-120, 50}}), false},
      {"first point 1,800 s after the boot", bootSeries({{1800, 80}, {1860, 30}, {1920, 20}, {1980, 20}}), true, 1800,
       120, 37.5},
      {"first point 1,801 s after the boot", bootSeries({{1801, 80}, {1861, 30}, {1921, 20}, {1981, 20}}), false},
      {"three points are too few", bootSeries({{30, 80}, {90, 30}, {150, 20}}), false},
      {"a point 600 s after the login is outside", bootSeries({{30, 80}, {90, 30}, {150, 20}, {630, 10}}), false},
      {"points before the boot are ignored, any order",
       bootSeries({{150, 20}, {-60, 0}, {30, 80}, {210, 20}, {90, 30}}), true, 30, 120, 37.5},
      {"calm from the start", bootSeries({{0, 10}, {60, 10}, {120, 90}, {180, 90}}), true, 0, 0, 50},
      {"two calm points 120 s apart do not settle; a third within 90 s does",
       bootSeries({{0, 50}, {60, 10}, {180, 10}, {270, 10}}), true, 0, 210, 20},
      {"no two calm points in a row", bootSeries({{0, 10}, {60, 50}, {120, 10}, {180, 50}}), true, 0, std::nullopt, 30},
      {"exactly 25 is not calm", bootSeries({{0, 25}, {60, 25}, {120, 25}, {180, 25}}), true, 0, std::nullopt, 25},
      {"a reading that is not a number is not calm and not averaged",
       bootSeries({{0, nan}, {60, 40}, {120, 20}, {180, 60}}), true, 0, std::nullopt, 40},
  };
  for (const auto& c : cases) {
    const auto cost = StartupCosts::measure(c.cpu, bootAt);
    // A mismatch ends the whole test, so an empty result that gets past this line was expected.
    ASSERT_EQ(cost.has_value(), c.measured) << c.what;
    if (!cost) continue;
    EXPECT_EQ(cost->bootedAt, bootAt) << c.what;
    EXPECT_EQ(referenceSeconds(cost->loginAt) - referenceSeconds(bootAt), c.loginAfterBoot) << c.what;
    EXPECT_EQ(cost->settledAfter, c.settledAfter) << c.what;
    EXPECT_DOUBLE_EQ(cost->averageCPU, c.averageCPU) << c.what;
  }
}

// With the login known, the window starts there, whenever the recording
// began: points before it are not the start's, and a recording that began
// late leaves too few points to tell the start.
TEST(StartupCosts, AKnownLoginStartsTheWindow) {
  const auto at = [](double after) { return dateFromReference(referenceSeconds(bootAt) + after); };
  const struct {
    const char* what;
    std::vector<SeriesPoint> cpu;
    std::optional<double> loginAfterBoot;
    bool measured;
    // Differs from loginAfterBoot in the last row: a login at -60 is dropped and the first point,
    // at 30, starts the window.
    double windowAfterBoot = 0;
    // Counted from the window's start even if no point lies there: login 90 and first calm point
    // 220 give 130.
    std::optional<double> settledAfter;
  } cases[] = {
      {"recording from the login on", bootSeries({{60, 90}, {120, 90}, {180, 10}, {240, 10}, {300, 10}}), 60, true, 60,
       120},
      {"points before the login are not the start's",
       bootSeries({{0, 10}, {30, 10}, {100, 90}, {160, 90}, {220, 10}, {280, 10}}), 90, true, 90, 130},
      {"recording began 12 minutes after the login", bootSeries({{780, 90}, {840, 10}, {900, 10}, {960, 10}}), 60,
       false},
      {"a login 40 minutes after the boot is still this boot's",
       bootSeries({{2400, 10}, {2460, 10}, {2520, 10}, {2580, 10}}), 2400, true, 2400, 0},
      {"a login before the boot is another boot's", bootSeries({{30, 10}, {90, 10}, {150, 10}, {210, 10}}), -60, true,
       30, 0},
  };
  for (const auto& c : cases) {
    const auto cost =
        StartupCosts::measure(c.cpu, bootAt, c.loginAfterBoot ? std::optional(at(*c.loginAfterBoot)) : std::nullopt);
    ASSERT_EQ(cost.has_value(), c.measured) << c.what;
    if (!cost) continue;
    EXPECT_EQ(cost->bootedAt, bootAt) << c.what;
    EXPECT_EQ(referenceSeconds(cost->loginAt) - referenceSeconds(bootAt), c.windowAfterBoot) << c.what;
    EXPECT_EQ(cost->settledAfter, c.settledAfter) << c.what;
  }
}

}  // namespace startup_cost_tests
}  // namespace ombrelith::core
