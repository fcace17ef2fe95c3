/*
 * Checks how an app's load points are grouped by hour or day, condensed into an average and a
 * peak, and laid out as a week of 7 rows by 24 hours. Two calendars share one time zone but start
 * the week on different days, so the same points can be read in both layouts.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Core/Analyses/AppRhythm.h"
#include "Core/Foundation/LocalCalendar.h"

namespace ombrelith::core {
namespace app_rhythm_tests {

const LocalCalendar berlinMonday("Europe/Berlin", "de_DE");
const LocalCalendar berlinSunday("Europe/Berlin", "en_US");

// March 2026: the 1st is a Sunday, the 2nd a Monday.
Date local(int day, int hour, int minute = 0) { return berlinMonday.date(2026, 3, day, hour, minute); }

TEST(AppRhythm, Bucketed) {
  EXPECT_TRUE(AppRhythm::bucketed({}, AppRhythm::Bucket::hour, berlinMonday).empty());
  const std::vector<SeriesPoint> points{
      {local(2, 10, 30), 30, 40}, {local(2, 10), 10, 50}, {local(2, 23, 59), 5, 5}, {local(3, 0, 1), 7, 7}};
  // The points come unsorted and leave in time order. The 10:00 bucket averages 30 and 10 to 20
  // and keeps the higher peak, 50.
  EXPECT_EQ(AppRhythm::bucketed(points, AppRhythm::Bucket::hour, berlinMonday),
            (std::vector<SeriesPoint>{{local(2, 10), 20, 50}, {local(2, 23), 5, 5}, {local(3, 0), 7, 7}}));
  // A day averages its points, not its hours: (30 + 10 + 5) / 3 = 15, where averaging the hours
  // would give 12.5.
  EXPECT_EQ(AppRhythm::bucketed(points, AppRhythm::Bucket::day, berlinMonday),
            (std::vector<SeriesPoint>{{local(2, 0), 15, 50}, {local(3, 0), 7, 7}}));

  // Both passes of the hour repeated when summer time ends keep apart.
  const Date firstPass = ReferenceClock::fromUnixSeconds(1792886400);  // 2026-10-25 02:00 CEST
  const Date secondPass = firstPass + ReferenceClock::duration(3600);  // 02:00 CET
  EXPECT_EQ(AppRhythm::bucketed(
                {{firstPass + ReferenceClock::duration(60), 1, 1}, {secondPass + ReferenceClock::duration(60), 3, 3}},
                AppRhythm::Bucket::hour, berlinMonday),
            (std::vector<SeriesPoint>{{firstPass, 1, 1}, {secondPass, 3, 3}}));
}

TEST(AppRhythm, Summary) {
  EXPECT_EQ(AppRhythm::summary({}), std::nullopt);
  // The average is (10 + 20 + 60) / 3 = 30, and the peak comes from the second point, not from the
  // one with the highest average.
  EXPECT_EQ(AppRhythm::summary({{local(2, 1), 10, 15}, {local(2, 2), 20, 80}, {local(2, 3), 60, 70}}),
            (AppRhythm::Summary{30, 80}));
}

TEST(AppRhythm, Week) {
  const auto empty = AppRhythm::week({}, berlinMonday);
  ASSERT_EQ(empty.size(), 7u);
  for (const auto& row : empty) EXPECT_EQ(row, std::vector<std::optional<double>>(24));

  const std::vector<SeriesPoint> points{{local(2, 9), 10, 0}, {local(9, 9), 30, 0}, {local(1, 22), 5, 0}};
  const auto monday = AppRhythm::week(points, berlinMonday);
  // Two Mondays at 9:00 share a cell: (10 + 30) / 2 = 20. An hour without points stays empty
  // instead of becoming 0.
  EXPECT_EQ(monday[0][9], 20);
  EXPECT_EQ(monday[6][22], 5);
  EXPECT_EQ(monday[0][10], std::nullopt);
  const auto sunday = AppRhythm::week(points, berlinSunday);
  // Row 0 is the calendar's first weekday, so Sunday the 1st moves from row 6 to row 0 and Monday
  // to row 1.
  EXPECT_EQ(sunday[0][22], 5);
  EXPECT_EQ(sunday[1][9], 20);
}

}  // namespace app_rhythm_tests
}  // namespace ombrelith::core
