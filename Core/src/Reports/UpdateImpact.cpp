/*
 * Judges whether an installed update changed a computer's resource use by comparing daily averages
 * from before and after the install day. The comparison side picks the days, requires enough of
 * them on both sides and reduces each side to a median per metric. The resulting impact then picks
 * its most striking change, and that one decides whether the update counts as heavier.
 */
#include "Core/Reports/UpdateImpact.h"

#include <algorithm>
#include <cmath>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Rules/Baselines.h"

namespace ombrelith::core {

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t updateCivilDayNumber(int year, int month, int day) {
  // January and February count towards the previous year, so a year starts in March and a leap day
  // falls at its end.
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  // With March as month 0, the integer division gives the days before the month. For 1970-01-01
  // this is 306, the day of the era 135'080, and the final result 0.
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146'097 + dayOfEra - 719'468;
}

// Whole calendar days from the day of `from` to the day of `to`: local days
// of 23 or 25 hours count as one.
std::int64_t updateDaysBetween(Date from, Date to, const LocalCalendar& calendar) {
  auto a = calendar.parts(calendar.startOfDay(from));
  auto b = calendar.parts(calendar.startOfDay(to));
  return updateCivilDayNumber(b.year, b.month, b.day) - updateCivilDayNumber(a.year, a.month, a.day);
}

}  // namespace

std::optional<double> UpdateImpact::Change::fraction() const {
  if (before > 0) return after / before - 1;
  return std::nullopt;
}

std::optional<UpdateImpact::Change> UpdateImpact::notable() const {
  std::optional<Change> best;
  double bestSize = 0;
  for (const auto& change : changes) {
    if (!(change.before > 0)) continue;
    const double ratio = change.after / change.before;
    // Also skips a ratio that is not a number.
    if (!(std::fabs(ratio - 1) >= UpdateComparison::threshold)) continue;
    if (!(std::max(change.before, change.after) >= Baselines::floor(change.metric) / 3)) continue;
    // The logarithm weighs rises and falls alike: doubling and halving both score about 0.69. On a
    // tie the earlier change stays.
    const double size = std::fabs(std::log(ratio));
    if (!best || size > bestSize) {
      best = change;
      bestSize = size;
    }
  }
  return best;
}

bool UpdateImpact::isHeavier() const {
  auto change = notable();
  return change && change->after / change->before - 1 > 0;
}

DateInterval UpdateComparison::span(const InstalledUpdate& update, Date now, const LocalCalendar& calendar) {
  const Date installDay = calendar.startOfDay(update.installedAt);
  // The span runs from window days before the install day to window days after it, and stops at
  // the start of today because today is still incomplete. The outer max keeps the end from falling
  // before the start.
  const Date start = calendar.addingDays(installDay, -window);
  const Date candidateEnd = calendar.addingDays(installDay, window + 1);
  const Date end = std::max(start, std::min(calendar.startOfDay(now), candidateEnd));
  return {start, end};
}

bool UpdateComparison::mayCompare(const InstalledUpdate& update, std::optional<Date> firstRecorded, Date now,
                                  const LocalCalendar& calendar) {
  if (!firstRecorded) return false;
  const Date installDay = calendar.startOfDay(update.installedAt);
  if (!(calendar.startOfDay(*firstRecorded) <= calendar.addingDays(installDay, -static_cast<int>(minimumDays))))
    return false;
  // Counted in calendar days, so the hour of the install makes no difference.
  return updateDaysBetween(installDay, now, calendar) < comparableAge;
}

std::int64_t UpdateComparison::daysUsedBefore(const InstalledUpdate& update, const Daily& daily,
                                              const LocalCalendar& calendar) {
  const Date installDay = calendar.startOfDay(update.installedAt);
  std::int64_t most = 0;
  for (const auto& [metric, values] : daily) {
    auto count = std::count_if(values.begin(), values.end(), [&](const DayValue& v) { return v.day < installDay; });
    // The metric with the most days decides; days are not added up across metrics.
    most = std::max<std::int64_t>(most, count);
  }
  return most;
}

std::optional<UpdateImpact> UpdateComparison::impact(const InstalledUpdate& update, const Daily& daily, Date now,
                                                     const LocalCalendar& calendar) {
  const Date installDay = calendar.startOfDay(update.installedAt);
  const Date today = calendar.startOfDay(now);
  UpdateImpact result{.update = update};
  for (Metric metric : metrics) {
    auto it = daily.find(metric);
    if (it == daily.end()) continue;
    std::vector<double> before, after;
    for (const auto& value : it->second) {
      // The install day itself matches neither branch, since it mixes use from before and after
      // the update.
      if (value.day < installDay) {
        if (updateDaysBetween(value.day, installDay, calendar) <= window) before.push_back(value.average);
      } else if (value.day > installDay && value.day < today) {
        if (updateDaysBetween(installDay, value.day, calendar) <= window) after.push_back(value.average);
      }
    }
    if (std::ssize(before) < minimumDays || std::ssize(after) < minimumDays) continue;
    // The counts are the largest over the compared metrics. They are read before the vectors are
    // moved into the medians below.
    result.daysBefore = std::max<std::int64_t>(result.daysBefore, std::ssize(before));
    result.daysAfter = std::max<std::int64_t>(result.daysAfter, std::ssize(after));
    result.changes.push_back({metric, Baselines::median(std::move(before)), Baselines::median(std::move(after))});
  }
  if (result.changes.empty()) return std::nullopt;
  return result;
}

}  // namespace ombrelith::core
