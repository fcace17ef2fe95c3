/*
 * Checks the one-line texts and the ribbon geometry of a day, all computed by static functions
 * from plain events, so no widget or event loop is needed. Texts leave out parts that have nothing
 * to say. The ribbon maps times between two local midnights to positions across a given width, so
 * a day of 23 or 25 hours changes the scale.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "Core/Foundation/LocalCalendar.h"
#include "Shared/History/HistoryCardBase.h"
#include "UI/Shared/Day/TodayCard.h"

namespace ombrelith::ui {
namespace today_card_tests {

using core::DayEvent;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

core::AppIdentity someApp() { return {"app", "App", std::nullopt, "app", core::AppIdentity::Kind::app}; }

TEST(TodayTexts, PartsAppearOnlyWithSomethingToSay) {
  const core::LocalCalendar utc("UTC");
  const auto at = utc.date(2026, 3, 4, 9, 5);
  const std::vector<DayEvent> events{
      {at, at + minutes(20), DayEvent::Slowdown{}},
      {at + hours(1), std::nullopt, DayEvent::Slowdown{}},
      {at + hours(2), std::nullopt, DayEvent::AlertFired{"High CPU", someApp(), 3}},
  };
  const double day = 5 * 3600 + 12 * 60;
  // Slowdowns are counted by event, two here, while the single alert event carries a count of 3
  // and adds all of it.
  EXPECT_EQ(TodayTexts::summary(events, day, 20 * 60),
            "5h 12m in use \u00b7 Slowdowns: 2 \u00b7 Alerts: 3 \u00b7 Agents: 20m");
  EXPECT_EQ(TodayTexts::compactLine(day), "5h 12m in use");
  EXPECT_EQ(TodayTexts::compactLine(45), "");
  // 45 seconds of use and 59 of agents are both under a minute, so both parts drop out.
  EXPECT_EQ(TodayTexts::summary(events, 45, 59), "Slowdowns: 2 \u00b7 Alerts: 3");
  EXPECT_EQ(TodayTexts::summary({}, 60, 0), "1m in use");
  EXPECT_EQ(TodayTexts::summary({}, 0, 0), "");
  EXPECT_EQ(TodayTexts::accessibilityValue({events[1]}, 0, 0, utc), "Slowdowns: 1. 10:05\u202fAM: Slowdown: Processor near full");
  EXPECT_EQ(TodayTexts::accessibilityValue({}, 0, 0, utc), "");
}

TEST(TodayRibbon, PlacesTheDayOverTheWidth) {
  const core::LocalCalendar utc("UTC");
  const auto start = utc.date(2026, 3, 4);
  const std::vector<DayEvent> events{
      {start - hours(1), start + hours(6), DayEvent::Busy{80}},   // began before midnight
      {start + hours(12), start + hours(12) + seconds(5), DayEvent::Busy{70}},  // a few seconds
      {start + hours(18), std::nullopt, DayEvent::Sleep{}},
  };
  // 240 units over 24 hours make 10 an hour. The first span is cut at midnight and runs six hours,
  // 60 wide; the event at 18:00 lands at 180. Five seconds would be about 0.01 wide, so the second
  // span is raised to the least width of 3.
  const auto shapes = RibbonShapes::layout(events, start, start + hours(6), QSizeF(240, 40), utc);
  EXPECT_DOUBLE_EQ(shapes.centre, 13);  // (40 − 14) / 2
  EXPECT_EQ(shapes.track, QRectF(0, 9, 240, 8));
  ASSERT_EQ(shapes.spans.size(), 2u);
  EXPECT_EQ(shapes.spans[0].rect, QRectF(0, 9, 60, 8));
  EXPECT_DOUBLE_EQ(shapes.spans[1].rect.width(), 3);
  ASSERT_EQ(shapes.points.size(), 1u);
  EXPECT_EQ(shapes.points[0].centre, QPointF(180, 13));
  EXPECT_DOUBLE_EQ(shapes.nowX, 60);
  ASSERT_EQ(shapes.labels.size(), 4u);
  EXPECT_EQ(shapes.labels[0].text, "12\u202fAM");
  EXPECT_EQ(shapes.labels[2].text, "12\u202fPM");
  // The labels stand every six hours, so the third is noon. Its height of 33 is the middle of the
  // lowest 14 units: 40 − 7.
  EXPECT_EQ(shapes.labels[2].leadingMiddle, QPointF(120, 33));

  // Shortly after midnight the old day's now line sits at the trailing edge.
  EXPECT_DOUBLE_EQ(RibbonShapes::layout({}, start, start + hours(25), QSizeF(240, 34), utc).nowX, 240);
}

TEST(TodayRibbon, DaylightSavingDaysAreLongerOrShorter) {
  const core::LocalCalendar berlin("Europe/Berlin");
  // Clocks go back: 25 hours, noon at 13/25 of the width.
  const auto back = berlin.date(2026, 10, 25);
  // An hour is 10 wide on both days here. The label follows local noon; twelve hours after
  // midnight would give 120 instead.
  const auto longDay = RibbonShapes::layout({}, back, back, QSizeF(250, 40), berlin);
  EXPECT_DOUBLE_EQ(longDay.labels[2].leadingMiddle.x(), 130);
  // Clocks go forward: 23 hours, noon at 11/23.
  const auto ahead = berlin.date(2026, 3, 29);
  const auto shortDay = RibbonShapes::layout({}, ahead, ahead, QSizeF(230, 40), berlin);
  EXPECT_DOUBLE_EQ(shortDay.labels[2].leadingMiddle.x(), 110);
}

TEST(DurationText, AtLeastAMinuteInHoursAndMinutes) {
  // Anything under a minute still reads 1m, a zero part is dropped (3h), and hours are not folded
  // into days: 93,600 seconds stay 26h.
  const std::vector<std::pair<double, std::string>> cases{
      {0, "1m"}, {20, "1m"}, {30, "1m"}, {2700, "45m"}, {10'800, "3h"}, {93'600, "26h"}, {18'720, "5h 12m"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(HistoryTexts::durationText(value), text) << value;
}

}  // namespace today_card_tests
}  // namespace ombrelith::ui
