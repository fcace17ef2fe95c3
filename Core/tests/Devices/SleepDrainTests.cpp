#include <gtest/gtest.h>

#include "Core/Devices/SleepDrain.h"

namespace ombrelith::core {
namespace sleep_drain_tests {

using PK = PowerEvent::Kind;

Date t(double seconds) { return dateFromReference(800'000'000 + seconds); }
PowerEvent sleepAt(double s) { return PowerEvent{t(s), PK::sleep, std::nullopt}; }
PowerEvent wakeAt(double s, std::string reason = "Lid Open") { return PowerEvent{t(s), PK::wake, reason}; }
SeriesPoint level(double s, double v) { return SeriesPoint{t(s), v, v}; }

TEST(SleepDrain, PairsSleepsWithWakesNewestFirst) {
  const std::vector<PowerEvent> events{wakeAt(20'000, "second"), sleepAt(10'000), wakeAt(5'000, "first"), sleepAt(0)};
  const auto spans = SleepDrain::spans(events, {}, 1800);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0], (SleepSpan{t(10'000), t(20'000), wakeAt(20'000, "second"), std::nullopt}));
  EXPECT_EQ(spans[1].start, t(0));
  EXPECT_EQ(spans[1].wake.reason, "first");
  // Without levels nothing is used, and nothing is heavy.
  EXPECT_EQ(spans[0].drainPerHour(), std::nullopt);
  EXPECT_FALSE(spans[0].isHeavyDrain());
}

TEST(SleepDrain, OpenSleeps) {
  struct Case {
    const char* what;
    std::vector<PowerEvent> events;
    double minimum;
    std::vector<Date> starts;
  };
  const Case cases[] = {
      {"two sleeps in a row: the second starts the span", {sleepAt(0), sleepAt(100), wakeAt(5000)}, 1800, {t(100)}},
      {"a short sleep is skipped and still closes", {sleepAt(0), wakeAt(100), wakeAt(5000)}, 1800, {}},
      {"a sleep still open yields nothing", {sleepAt(0), wakeAt(5000), sleepAt(6000)}, 1800, {t(0)}},
      {"a wake without a sleep", {wakeAt(5000)}, 0, {}},
      {"minimum 0 and a wake at the sleep's instant", {sleepAt(0), wakeAt(0)}, 0, {t(0)}},
      {"exactly the minimum", {sleepAt(0), wakeAt(1800)}, 1800, {t(0)}},
      {"a wake sorted after a sleep at the same time", {wakeAt(0), sleepAt(0), wakeAt(4000)}, 0, {t(0)}},
  };
  for (const auto& c : cases) {
    std::vector<Date> starts;
    for (const auto& s : SleepDrain::spans(c.events, {}, c.minimum)) starts.push_back(s.start);
    EXPECT_EQ(starts, c.starts) << c.what;
  }
  const auto zero = SleepDrain::spans({sleepAt(0), wakeAt(0)}, {level(0, 50)}, 0);
  ASSERT_EQ(zero.size(), 1u);
  EXPECT_EQ(zero[0].batteryUsed, 0.0);
  EXPECT_EQ(zero[0].drainPerHour(), std::nullopt);
}

TEST(SleepDrain, BatteryUsedFromReadingsAroundTheSleep) {
  // Sleep at 10,000 s, wake at 30,000 s.
  struct Case {
    const char* what;
    std::vector<SeriesPoint> levels;
    std::optional<double> used;
  };
  const Case cases[] = {
      {"the latest before and the earliest after",
       {level(8'000, 90), level(9'500, 80), level(30'100, 75), level(30'500, 70)},
       5},
      {"readings exactly 960 s away count", {level(9'040, 80), level(30'960, 76)}, 4},
      {"961 s before does not", {level(9'039, 80), level(30'960, 76)}, std::nullopt},
      {"961 s after does not", {level(9'040, 80), level(30'961, 76)}, std::nullopt},
      {"readings inside the sleep do not count", {level(12'000, 80), level(29'000, 76)}, std::nullopt},
      {"0.5 above gives 0", {level(10'000, 80), level(30'000, 80.5)}, 0.0},
      {"0.6 above: it charged", {level(10'000, 80), level(30'000, 80.6)}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto spans = SleepDrain::spans({sleepAt(10'000), wakeAt(30'000)}, c.levels, 1800);
    ASSERT_EQ(spans.size(), 1u) << c.what;
    if (c.used) {
      ASSERT_TRUE(spans[0].batteryUsed) << c.what;
      EXPECT_NEAR(*spans[0].batteryUsed, *c.used, 1e-9) << c.what;
    } else {
      EXPECT_EQ(spans[0].batteryUsed, std::nullopt) << c.what;
    }
  }
}

TEST(SleepSpan, HeavyDrain) {
  struct Case {
    const char* what;
    double seconds;
    std::optional<double> used;
    std::optional<double> perHour;
    bool heavy;
  };
  const Case cases[] = {
      {"two hours, 3 points", 7200, 3, 1.5, true},
      {"ten hours, 5 points", 36'000, 5, 0.5, false},
      {"three hours, 2.9 points", 10'800, 2.9, 2.9 / 3, false},
      {"under two hours", 7199, 10, 10 / (7199.0 / 3600), false},
      {"nothing used known", 36'000, std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    const SleepSpan span{t(0), t(c.seconds), wakeAt(c.seconds), c.used};
    EXPECT_EQ(span.drainPerHour(), c.perHour) << c.what;
    EXPECT_EQ(span.isHeavyDrain(), c.heavy) << c.what;
  }
}

}  // namespace sleep_drain_tests
}  // namespace ombrelith::core
