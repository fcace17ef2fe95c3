#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "Core/Foundation/LocalCalendar.h"
#include "UI/Shared/History/HistoryBin.h"

namespace ombrelith::ui {
namespace history_bin_tests {

using core::Date;
using core::SeriesPoint;

const core::LocalCalendar berlin("Europe/Berlin");
const core::LocalCalendar kolkata("Asia/Kolkata");
const core::LocalCalendar utc("UTC");

Date local(const core::LocalCalendar& zone, int year, int month, int day, int hour, int minute = 0) {
  return zone.date(year, month, day, hour, minute);
}

SeriesPoint point(Date at, double average, double maximum = 0) { return {at, average, maximum}; }

// Every quarter hour from `from` for `count` points, each with average 1.
std::vector<SeriesPoint> every(Date from, double step, int count) {
  std::vector<SeriesPoint> points;
  for (int i = 0; i < count; ++i) points.push_back(point(from + std::chrono::duration<double>(step * i), 1, 1));
  return points;
}

TEST(HistoryBin, EmptyInputsAndIntervalsGiveNoBars) {
  const auto points = every(local(utc, 2026, 3, 2, 10), 60, 3);
  for (const double interval : {0.0, -60.0, std::numeric_limits<double>::quiet_NaN()})
    EXPECT_TRUE(HistoryBin::bins(points, utc, interval).empty()) << interval;
  EXPECT_TRUE(HistoryBin::bins({}, utc, 3600).empty());
}

TEST(HistoryBin, AveragesPeaksOrderAndGaps) {
  const Date ten = local(utc, 2026, 3, 2, 10);
  // Out of order, a gap of two hours, a point whose average tops its maximum.
  const std::vector<SeriesPoint> points{point(ten + std::chrono::hours(3), 5, 6),
                                        point(ten + std::chrono::minutes(30), 30, 10), point(ten, 10, 12)};
  const auto bins = HistoryBin::bins(points, utc, 3600);
  ASSERT_EQ(bins.size(), 2u);
  EXPECT_EQ(bins[0].start, ten);
  EXPECT_EQ(bins[0].end, ten + std::chrono::hours(1));
  EXPECT_DOUBLE_EQ(bins[0].average, 20);
  EXPECT_DOUBLE_EQ(bins[0].maximum, 30);  // the average above the maximum lifts it
  EXPECT_EQ(bins[1].start, ten + std::chrono::hours(3));
  EXPECT_DOUBLE_EQ(bins[1].maximum, 6);
  // The same points in order give the same bars.
  std::vector<SeriesPoint> ordered{points[2], points[1], points[0]};
  EXPECT_EQ(HistoryBin::bins(ordered, utc, 3600), bins);
}

struct BoundaryCase {
  const char* name;
  const core::LocalCalendar* zone;
  Date first;        // the first point
  double step;       // seconds between points
  int count;         // points
  double interval;   // bar length
  Date start;        // the first bar's start
  double hours;      // its length in real hours
  std::size_t bars;  // how many bars
};

TEST(HistoryBin, BoundariesFollowTheLocalClock) {
  const std::vector<BoundaryCase> cases{
      // Hours at half past UTC in a zone five and a half hours east.
      {"kolkata hours", &kolkata, local(kolkata, 2026, 3, 2, 10, 10), 600, 3, 3600, local(kolkata, 2026, 3, 2, 10), 1,
       1},
      // A week bar runs Monday to Monday (2 March 2026 is a Monday).
      {"week", &berlin, local(berlin, 2026, 3, 4, 12), 3600, 1, 604'800, local(berlin, 2026, 3, 2, 0), 168, 1},
      // A day bar on the spring-forward day lasts 23 hours, on the fall-back day 25.
      {"spring day", &berlin, local(berlin, 2026, 3, 29, 1), 3600, 3, 86'400, local(berlin, 2026, 3, 29, 0), 23, 1},
      {"fall day", &berlin, local(berlin, 2026, 10, 25, 1), 3600, 3, 86'400, local(berlin, 2026, 10, 25, 0), 25, 1},
      // The hour before the gap ends where the clocks jumped: one real hour.
      {"gap hour", &berlin, local(berlin, 2026, 3, 29, 1, 30), 900, 2, 3600, local(berlin, 2026, 3, 29, 1), 1, 1},
      // Both 02:00 hours of a fall-back form one bar of two real hours.
      {"repeated hour", &berlin, local(berlin, 2026, 10, 25, 2, 30), 1800, 3, 3600, local(berlin, 2026, 10, 25, 2), 2,
       1},
  };
  for (const auto& c : cases) {
    const auto bins = HistoryBin::bins(every(c.first, c.step, c.count), *c.zone, c.interval);
    ASSERT_EQ(bins.size(), c.bars) << c.name;
    EXPECT_EQ(bins[0].start, c.start) << c.name;
    EXPECT_DOUBLE_EQ(bins[0].seconds(), c.hours * 3600) << c.name;
  }
}

TEST(HistoryBin, QuarterHoursOfARepeatedHourRepeatTheFirstOccurrence) {
  // 02:00 to 03:00 happens twice on 25 October 2026 in Berlin.
  const Date first = local(berlin, 2026, 10, 25, 2, 0);  // the earlier 02:00
  const auto bins = HistoryBin::bins(every(first, 900, 8), berlin, 900);
  ASSERT_EQ(bins.size(), 8u);
  // The last quarter of the first pass runs to the single 03:00: 75 minutes.
  EXPECT_DOUBLE_EQ(bins[3].seconds(), 75 * 60);
  // The second pass repeats the first pass's instants.
  EXPECT_EQ(bins[4].start, bins[0].start);
  EXPECT_EQ(bins[7].end, bins[3].end);
}

TEST(HistoryBin, LookupByDate) {
  const Date ten = local(utc, 2026, 3, 2, 10);
  const auto bins = HistoryBin::bins(
      {point(ten, 1), point(ten + std::chrono::hours(1), 2), point(ten + std::chrono::hours(4), 3)}, utc, 3600);
  ASSERT_EQ(bins.size(), 3u);
  EXPECT_EQ(HistoryBin::bin(ten, bins), bins[0]);                              // at a start
  EXPECT_EQ(HistoryBin::bin(ten + std::chrono::hours(1), bins), bins[1]);      // at an end: the next bar
  EXPECT_EQ(HistoryBin::bin(ten - std::chrono::hours(5), bins), bins[0]);      // before the first
  EXPECT_EQ(HistoryBin::bin(ten + std::chrono::minutes(170), bins), bins[1]);  // in the gap, nearer the second
  // Exactly between the middles of the second (11:30) and third (14:30): the earlier.
  EXPECT_EQ(HistoryBin::bin(ten + std::chrono::minutes(180), bins), bins[1]);
  EXPECT_FALSE(HistoryBin::bin(ten, {}).has_value());
}

TEST(LocalClock, InstantOfLocalTimes) {
  // The local time at the start of the spring gap maps to the jump itself.
  const Date jump = local(berlin, 2026, 3, 29, 3);
  const double gapStart = core::referenceSeconds(local(berlin, 2026, 3, 29, 1)) + 3600 + 3600;  // 02:00 local
  EXPECT_EQ(LocalClock::instant(gapStart, berlin), jump);
  // A repeated time maps to its earlier occurrence.
  const Date earlier = local(berlin, 2026, 10, 25, 2, 30);
  LocalClock clock(berlin);
  EXPECT_EQ(LocalClock::instant(clock.localSeconds(earlier), berlin), earlier);
  EXPECT_EQ(LocalClock::instant(clock.localSeconds(earlier + std::chrono::hours(1)), berlin), earlier);
}

}  // namespace history_bin_tests
}  // namespace ombrelith::ui
