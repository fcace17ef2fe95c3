/*
 * Checks the weekly report's arithmetic and the days on which a weekly summary can be offered.
 * Most expected moments are built from wall-clock times through one shared Berlin calendar, so day
 * boundaries and the March clock change follow that zone. The tests share nothing else and can run
 * in any order.
 */
#include <gtest/gtest.h>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Reports/WeeklyReport.h"

namespace ombrelith::core {
namespace weekly_report_tests {

const LocalCalendar weeklyBerlin("Europe/Berlin", "en_US");

Date weeklyAt(int month, int day, int hour, int minute = 0) {
  return weeklyBerlin.date(2026, month, day, hour, minute);
}

TEST(WeeklyReport, DaysEndWithTheDayOfTheEndingMoment) {
  // Wednesday 2026-03-11 at 15:00: Thursday 5th to Tuesday 10th whole, then Wednesday to 15:00.
  auto days = WeeklyReport::days(weeklyAt(3, 11, 15), weeklyBerlin);
  ASSERT_EQ(days.size(), 7u);
  // Six whole days precede the day that is cut off at the given moment, so the first one starts on
  // 11 - 6 = 5 March.
  EXPECT_EQ(days.front(), (DateInterval{weeklyAt(3, 5, 0), weeklyAt(3, 6, 0)}));
  EXPECT_EQ(days.back(), (DateInterval{weeklyAt(3, 11, 0), weeklyAt(3, 11, 15)}));

  // Exactly midnight closes the day before; summer time makes one day 23 hours.
  days = WeeklyReport::days(weeklyAt(4, 2, 0), weeklyBerlin);
  ASSERT_EQ(days.size(), 7u);
  EXPECT_EQ(days.front().start, weeklyAt(3, 26, 0));
  EXPECT_EQ(days.back(), (DateInterval{weeklyAt(4, 1, 0), weeklyAt(4, 2, 0)}));
  // Index 3 is 26 + 3 = 29 March, when Berlin clocks jump from 02:00 to 03:00. Stepping by a fixed
  // 24 hours would misplace the midnights around it.
  EXPECT_EQ(days[3].seconds(), 23 * 3600.0) << "Sunday 29 March";
}

TEST(WeeklyReport, BusiestDayRecordingStartAndChange) {
  WeeklyReport report;
  report.activeByDay = {{weeklyAt(3, 1, 0), 0}, {weeklyAt(3, 2, 0), 0}};
  EXPECT_EQ(report.mostInUse(), std::nullopt);
  report.activeByDay = {{weeklyAt(3, 1, 0), 10}, {weeklyAt(3, 2, 0), 50}, {weeklyAt(3, 3, 0), 50}};
  // 2 and 3 March tie at 50, and the earlier day wins.
  EXPECT_EQ(report.mostInUse()->day, weeklyAt(3, 2, 0));

  const Date weekStart = weeklyAt(3, 1, 0);
  const auto later = [&](double s) { return dateFromReference(referenceSeconds(weekStart) + s); };
  // The start of recording is reported once it lies more than an hour after the week began: 3600
  // seconds still give nothing.
  EXPECT_EQ(WeeklyReport::recordingStart(later(3600), weekStart), std::nullopt);
  EXPECT_EQ(WeeklyReport::recordingStart(later(3601), weekStart), later(3601));
  EXPECT_EQ(WeeklyReport::recordingStart(std::nullopt, weekStart), std::nullopt);

  report.activeSeconds = 7200;
  // A previous week of under an hour gives no change. From 3600 seconds on the change is relative:
  // (7200 - 3600) / 3600 = 1.0.
  report.previousActiveSeconds = 3599;
  EXPECT_EQ(report.activeChange(), std::nullopt);
  report.previousActiveSeconds = 3600;
  EXPECT_EQ(report.activeChange(), 1.0);
}

TEST(WeeklyReport, AverageSleepCountsNoonToNoonNights) {
  using K = PowerEvent::Kind;
  // Monday 9 March 08:00 to Wednesday 08:00: two nights, of 24 and 20 hours.
  const std::vector<PowerEvent> events{{weeklyAt(3, 9, 23, 30), K::sleep, {}},
                                       {weeklyAt(3, 10, 7), K::wake, {}},  // 7.5 h
                                       {weeklyAt(3, 10, 22), K::sleep, {}},
                                       {weeklyAt(3, 10, 22, 40), K::wake, {}},  // 40 min: dropped
                                       {weeklyAt(3, 11, 1), K::sleep, {}}};     // never woke
  // The second night has no finished sleep but the dropped 40 minutes, so it leaves the average
  // instead of counting as zero: 7.5 h / 1, not 7.5 h / 2.
  EXPECT_EQ(WeeklyReport::averageSleep(events, weeklyAt(3, 9, 8), weeklyAt(3, 11, 8), weeklyBerlin), 7.5 * 3600);

  // Once the open sleep wakes, the second night holds 40 min + 1 h and
  // counts; a last night only 11 hours long is not measured.
  auto more = events;
  more.push_back({weeklyAt(3, 11, 2), K::wake, {}});
  more.push_back({weeklyAt(3, 12, 1), K::sleep, {}});
  more.push_back({weeklyAt(3, 12, 9), K::wake, {}});
  // The short sleep counts now because the night's total decides: 40 + 60 minutes = 6000 s, so the
  // average is (27000 + 6000) / 2 = 16500 s.
  EXPECT_EQ(WeeklyReport::averageSleep(more, weeklyAt(3, 9, 8), weeklyAt(3, 11, 23), weeklyBerlin),
            (7.5 * 3600 + 6000) / 2);
  EXPECT_EQ(WeeklyReport::averageSleep({}, weeklyAt(3, 9, 8), weeklyAt(3, 11, 8), weeklyBerlin), std::nullopt);
}

TEST(WeeklySummaryDay, OfferedInWeekOrderWithTitles) {
  using D = WeeklySummaryDay;
  EXPECT_EQ(fromString<D>("Sunday"), std::nullopt);
  EXPECT_EQ(fromString<D>("sundayEvening"), D::sundayEvening);
  const LocalCalendar us("America/New_York", "en_US");
  // Sunday evening follows Sunday directly, so both move to the end when the locale's week starts
  // on Monday.
  EXPECT_EQ(WeeklySummaryDays::offered(us), (std::vector<D>{D::sunday, D::sundayEvening, D::monday, D::tuesday,
                                                            D::wednesday, D::thursday, D::friday, D::saturday}));
  const LocalCalendar german("Europe/Berlin", "de_DE");
  EXPECT_EQ(WeeklySummaryDays::offered(german).front(), D::monday);
  EXPECT_EQ(WeeklySummaryDays::offered(german).back(), D::sundayEvening);
  EXPECT_EQ(WeeklySummaryDays::title(D::monday, german), "Montag");
  EXPECT_EQ(WeeklySummaryDays::title(D::saturday, us), "Saturday");
  EXPECT_EQ(WeeklySummaryDays::title(D::sundayEvening, us), "Sunday evening");
  EXPECT_EQ(WeeklySummaryDays::hour(D::sundayEvening), 18);
  EXPECT_EQ(WeeklySummaryDays::weekday(D::saturday), 7);
}

}  // namespace weekly_report_tests
}  // namespace ombrelith::core
