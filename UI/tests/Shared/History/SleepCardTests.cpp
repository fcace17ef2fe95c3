/*
 * Checks how power events become a week of daily sleep totals and a list of recent sleeps, and how
 * battery use and wake reasons are worded. Event lists from sleepAt and wakeAt go into
 * SleepCardRules, which pairs them into sleeps. Levels answers the battery queries with readings
 * computed from its origin, so origin must be set before the first query.
 */
#include "UI/Shared/History/SleepCard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Core/Foundation/LocalCalendar.h"
#include "Testing/EmptyDailyHistory.h"

namespace ombrelith::ui {
namespace sleep_card_tests {

using core::Date;
using core::PowerEvent;
using std::chrono::hours;
using std::chrono::minutes;

const core::LocalCalendar newYork("America/New_York");

PowerEvent sleepAt(Date at) { return {at, PowerEvent::Kind::sleep, std::nullopt}; }
PowerEvent wakeAt(Date at, std::optional<std::string> reason = std::nullopt) {
  return {at, PowerEvent::Kind::wake, std::move(reason)};
}

// Midnight splits the eight hours from 23:00 to 07:00 into 3,600 seconds for days[4] and 25,200
// for days[5]. The week ends with the day holding now, days[6].
TEST(SleepCardRules, ASleepAcrossMidnightCountsOnBothDays) {
  const Date now = newYork.date(2026, 3, 4, 12);
  const std::vector<PowerEvent> events{sleepAt(newYork.date(2026, 3, 2, 23)), wakeAt(newYork.date(2026, 3, 3, 7)),
                                       // Not ended yet: drawn nowhere.
                                       sleepAt(newYork.date(2026, 3, 4, 11))};
  const auto days = SleepCardRules::week(events, now, newYork);
  ASSERT_EQ(days.size(), 7u);
  EXPECT_EQ(days[6].day, newYork.date(2026, 3, 4));
  EXPECT_DOUBLE_EQ(days[4].total, 3'600);
  EXPECT_DOUBLE_EQ(days[5].total, 7 * 3'600);
  EXPECT_DOUBLE_EQ(days[6].total, 0);
  EXPECT_EQ(SleepCardRules::totalText(days[5].total), "7h");
  EXPECT_EQ(SleepCardRules::totalText(0), "\u2013");
}

// Lengths are elapsed time, not a flat 86,400 seconds: 82,800 when the clocks go forward, 90,000
// when they go back.
TEST(SleepCardRules, DaysOfAClockChangeAreShorterOrLonger) {
  const auto spring = SleepCardRules::week({}, newYork.date(2026, 3, 8, 12), newYork);
  EXPECT_DOUBLE_EQ(spring.back().length, 23 * 3'600);
  const auto autumn = SleepCardRules::week({}, newYork.date(2026, 11, 1, 12), newYork);
  EXPECT_DOUBLE_EQ(autumn.back().length, 25 * 3'600);
}

TEST(SleepCardRules, BatteryTexts) {
  const Date start = newYork.date(2026, 3, 2, 22);
  const auto span = [&](double hoursAsleep, std::optional<double> used) {
    return core::SleepSpan{start, start + std::chrono::duration_cast<core::Duration>(
                                              std::chrono::duration<double>(hoursAsleep * 3'600)),
                           wakeAt(start), used};
  };
  struct Case {
    core::SleepSpan span;
    std::string text;
    bool heavy;
  };
  // A rate needs a long enough sleep: 10% over 1.5 hours is 6.7% an hour, yet it is neither
  // printed nor heavy. Over ten hours, 12% makes 1.2% an hour and is heavy, while 5% makes 0.5%
  // and is not.
  const std::vector<Case> cases{
      {span(1.5, 10), "Used 10%", false},
      {span(10, 12), "Used 12%, 1.2% an hour", true},
      {span(10, 5), "Used 5%", false},
      {span(50.0 / 60, 4), "", false},
      {span(3, std::nullopt), "", false},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(SleepCardRules::batteryText(test.span), test.text);
    EXPECT_EQ(SleepCardRules::isHeavy(test.span), test.heavy);
  }
  EXPECT_EQ(SleepCardRules::wakeTitle(span(1, std::nullopt)), "Something else");
  auto lid = span(1, std::nullopt);
  lid.wake.reason = "LID0";
  EXPECT_EQ(SleepCardRules::wakeTitle(lid), "Lid opened");
}

// Battery levels around sleeps, one reading a minute at a steady fall.
class Levels : public testing::EmptyDailyHistory {
 public:
  std::expected<std::vector<core::SeriesPoint>, core::StoreError> series(core::Metric,
                                                                         const std::optional<std::string>&, Date from,
                                                                         Date to) override {
    ++calls;
    if (fails) return std::unexpected(core::StoreError{});
    std::vector<core::SeriesPoint> points;
    // The end is left out, so the last reading can lie up to five minutes before it.
    for (Date at = from; at < to; at += minutes(5)) {
      const double level = 90 - (at - origin).count() / 3'600;
      points.push_back({at, level, level});
    }
    return points;
  }
  Date origin;
  int calls = 0;
  bool fails = false;
};

// Eight two-hour sleeps start six hours apart, the last at hour 42. The nap at hour 60 is newer
// but too short, so hour 42 still comes first.
TEST(SleepCardRules, RecentSleepsAreTheFiveNewestLongOnesMeasuredAlone) {
  const Date origin = newYork.date(2026, 3, 1);
  std::vector<PowerEvent> events;
  for (int i = 0; i < 8; ++i) {
    events.push_back(sleepAt(origin + hours(6 * i)));
    events.push_back(wakeAt(origin + hours(6 * i) + hours(2)));
  }
  // A short nap: drawn on the week, not listed.
  events.push_back(sleepAt(origin + hours(60)));
  events.push_back(wakeAt(origin + hours(60) + minutes(20)));
  Levels levels;
  levels.origin = origin;
  const auto sleeps = SleepCardRules::loadSleeps(events, &levels, 5);
  ASSERT_EQ(sleeps.size(), 5u);
  EXPECT_EQ(sleeps.front().start, origin + hours(42));
  // Two queries for each of the five listed sleeps. Checked before the failing load below, since
  // failed queries are counted too.
  EXPECT_EQ(levels.calls, 10);
  ASSERT_TRUE(sleeps.front().batteryUsed);
  // Two hours at one point an hour; the slack covers the gaps between readings.
  EXPECT_NEAR(*sleeps.front().batteryUsed, 2, 0.2);
  // Without a levels store, or with one that fails, nothing is measured.
  EXPECT_FALSE(SleepCardRules::loadSleeps(events, nullptr, 5).front().batteryUsed);
  levels.fails = true;
  EXPECT_FALSE(SleepCardRules::loadSleeps(events, &levels, 5).front().batteryUsed);
}

}  // namespace sleep_card_tests
}  // namespace ombrelith::ui
