/*
 * Reduces a series of points to three views: one point per clock hour or day, an overall average
 * with its peak, and a weekday-by-hour grid. The three functions share no state and can be called
 * in any order. Averages are plain means over points, so a point counts the same however long a
 * time it stands for.
 */
#include "Core/Analyses/AppRhythm.h"

#include <cmath>
#include <limits>
#include <map>

#include "ClockHour.h"
#include "Core/Foundation/LocalCalendar.h"

namespace ombrelith::core {

std::vector<SeriesPoint> AppRhythm::bucketed(const std::vector<SeriesPoint>& points, Bucket by,
                                             const LocalCalendar& calendar) {
  struct Sums {
    double sum = 0;
    double count = 0;
    double maximum = -std::numeric_limits<double>::infinity();
  };
  // Keyed by the bucket's start in seconds, so the result comes out oldest first whatever the
  // input order.
  std::map<double, Sums> buckets;
  for (const auto& p : points) {
    // A NaN key would break the map's ordering.
    if (!std::isfinite(referenceSeconds(p.at))) continue;
    const Date start = by == Bucket::hour ? analyses::clockHourStart(p.at, calendar) : calendar.startOfDay(p.at);
    Sums& s = buckets[referenceSeconds(start)];
    s.sum += p.average;
    s.count += 1;
    if (p.maximum >= s.maximum) s.maximum = p.maximum;
  }
  std::vector<SeriesPoint> out;
  for (const auto& [start, s] : buckets) out.push_back({dateFromReference(start), s.sum / s.count, s.maximum});
  return out;
}

std::optional<AppRhythm::Summary> AppRhythm::summary(const std::vector<SeriesPoint>& points) {
  if (points.empty()) return std::nullopt;
  double sum = 0;
  double peak = points.front().maximum;
  for (const auto& p : points) {
    sum += p.average;
    if (p.maximum > peak) peak = p.maximum;
  }
  return Summary{sum / static_cast<double>(points.size()), peak};
}

AppRhythm::Week AppRhythm::week(const std::vector<SeriesPoint>& points, const LocalCalendar& calendar) {
  double sums[7][24] = {};
  int counts[7][24] = {};
  for (const auto& p : points) {
    if (!std::isfinite(referenceSeconds(p.at))) continue;
    const DateParts parts = calendar.parts(p.at);
    // The second modulo keeps the row in 0 to 6: weekday 1 with a first weekday of 2 gives -1,
    // then 6, the last row.
    const int row = ((parts.weekday - calendar.firstWeekday()) % 7 + 7) % 7;
    if (parts.hour < 0 || parts.hour > 23) continue;
    sums[row][parts.hour] += p.average;
    ++counts[row][parts.hour];
  }
  // Cells start out absent, so an hour without points stays distinct from one that averaged zero.
  Week out(7, std::vector<std::optional<double>>(24));
  for (int row = 0; row < 7; ++row)
    for (int hour = 0; hour < 24; ++hour)
      if (counts[row][hour] > 0) out[row][hour] = sums[row][hour] / counts[row][hour];
  return out;
}

}  // namespace ombrelith::core
