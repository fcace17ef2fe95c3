/*
 * Projects battery wear and disk space forward from daily readings. The battery estimate first
 * fits a line to capacity over time; if that gives nothing, it combines the loss per charge cycle
 * with the cycles used per month. The disk forecast uses the same line fit and asks when the value
 * reaches zero. Readings that are too few, span too little time or do not fall give no forecast.
 * Monthly summaries are built separately from the same days.
 */
#include "Core/Devices/BatteryForecast.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Core/Foundation/LocalCalendar.h"

namespace ombrelith::core {

namespace {

using BHF = BatteryHealthForecast;

// The days with a date, oldest first (equal days keep their order).
std::vector<const BatteryDay*> byDay(const std::vector<BatteryDay>& days) {
  // The pointers refer to the caller's vector, which must stay alive and unchanged while they are
  // used.
  std::vector<const BatteryDay*> sorted;
  sorted.reserve(days.size());
  // A date that is not a number has no order and would break the sort.
  for (const auto& d : days)
    if (!std::isnan(referenceSeconds(d.day))) sorted.push_back(&d);
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->day < b->day; });
  return sorted;
}

// Least-squares slope of y over x; nothing when the x values do not spread.
std::optional<double> slope(const std::vector<std::pair<double, double>>& points) {
  if (points.empty()) return std::nullopt;
  double meanX = 0, meanY = 0;
  for (const auto& [x, y] : points) {
    meanX += x;
    meanY += y;
  }
  meanX /= static_cast<double>(points.size());
  meanY /= static_cast<double>(points.size());
  double num = 0, den = 0;
  for (const auto& [x, y] : points) {
    num += (x - meanX) * (y - meanY);
    den += (x - meanX) * (x - meanX);
  }
  // Written as a negation so that a sum that is not a number is turned away too.
  if (!(den > 0)) return std::nullopt;
  return num / den;
}

}  // namespace

std::vector<BatteryMonth> BHF::months(const std::vector<BatteryDay>& days, const LocalCalendar& calendar) {
  struct Month {
    Date start;
    std::vector<const BatteryDay*> days;
  };
  // Days arrive oldest first, so the months are appended in order and need no sort.
  std::vector<Month> grouped;
  for (const auto* d : byDay(days)) {
    if (!std::isfinite(referenceSeconds(d->day))) continue;  // no calendar month holds it
    const DateParts parts = calendar.parts(d->day);
    const Date start = calendar.date(parts.year, parts.month, 1);
    auto month = std::find_if(grouped.begin(), grouped.end(), [&](const Month& m) { return m.start == start; });
    if (month == grouped.end()) month = grouped.insert(grouped.end(), Month{start, {}});
    month->days.push_back(d);
  }

  std::vector<BatteryMonth> out;
  // The last cycle count of the latest month that had one. Cycles between two months thus fall to
  // the later one: counts ending at 100 and then 112 give 12.
  std::optional<std::int64_t> carry;
  for (const auto& month : grouped) {
    std::optional<double> capacity;
    std::vector<std::int64_t> counts;
    for (const auto* d : month.days) {
      if (d->maxCapacityPercent) capacity = d->maxCapacityPercent;
      if (d->cycleCount) counts.push_back(*d->cycleCount);
    }
    std::optional<std::int64_t> cycles;
    if (!counts.empty()) {
      // The first month with counts has nothing to carry, so it starts from its own first reading.
      const std::int64_t base = carry.value_or(counts.front());
      const std::int64_t last = counts.back();
      std::int64_t difference = 0;
      // On overflow the result is held at the largest value for a rise and at zero for a fall.
      if (__builtin_sub_overflow(last, base, &difference)) difference = last > base ? INT64_MAX : 0;
      // A count that went down, as with a replaced battery, gives zero, and the lower count
      // becomes the next base.
      cycles = std::max<std::int64_t>(difference, 0);
      carry = last;
    } else if (!capacity) {
      // A month with neither reading is left out, and the carried count passes over it.
      continue;
    }
    out.push_back(BatteryMonth{month.start, capacity, cycles});
  }
  return out;
}

std::optional<double> BHF::cyclesPerMonth(const std::vector<BatteryDay>& days) {
  const BatteryDay* first = nullptr;
  const BatteryDay* last = nullptr;
  for (const auto* d : byDay(days)) {
    if (!d->cycleCount) continue;
    if (!first) first = d;
    last = d;
  }
  if (!first) return std::nullopt;
  const double span = (referenceSeconds(last->day) - referenceSeconds(first->day)) / daySeconds;
  if (!(span >= minimumCycleSpanDays)) return std::nullopt;
  // Uses the two end readings alone: 30 cycles over 60 days is 0.5 a day, then scaled to a month.
  // Converting before subtracting avoids integer overflow.
  return (static_cast<double>(*last->cycleCount) - static_cast<double>(*first->cycleCount)) / span * monthDays;
}

std::optional<double> BHF::monthsUntil(double target, const std::vector<BatteryDay>& days) {
  std::vector<const BatteryDay*> withCapacity;
  for (const auto* d : byDay(days))
    if (d->maxCapacityPercent) withCapacity.push_back(d);
  if (withCapacity.empty()) return std::nullopt;
  const double current = *withCapacity.back()->maxCapacityPercent;
  // Comes before the span check, so a single reading at the target is enough for an answer.
  if (current <= target) return 0.0;
  const double earliest = referenceSeconds(withCapacity.front()->day);
  const double span = (referenceSeconds(withCapacity.back()->day) - earliest) / daySeconds;
  if (!(span >= minimumCapacitySpanDays)) return std::nullopt;

  std::vector<std::pair<double, double>> points;
  points.reserve(withCapacity.size());
  for (const auto* d : withCapacity)
    points.emplace_back((referenceSeconds(d->day) - earliest) / daySeconds, *d->maxCapacityPercent);
  const auto s = slope(points);
  // A flat or rising line never reaches the target.
  if (!s || !(*s < 0)) return std::nullopt;
  // From 90 to 80 at -0.05 a day takes 200 days, which the divisor turns into months.
  return (current - target) / (-*s * monthDays);
}

std::optional<double> BHF::monthsUntilByCycles(double target, const std::vector<BatteryDay>& days) {
  std::optional<double> capacity;
  std::optional<std::int64_t> cycles;
  // Reads from the back without sorting, so the days must come oldest first. The two values may
  // stem from different days.
  for (auto d = days.rbegin(); d != days.rend() && (!capacity || !cycles); ++d) {
    if (!capacity) capacity = d->maxCapacityPercent;
    if (!cycles) cycles = d->cycleCount;
  }
  if (!capacity || !cycles) return std::nullopt;
  if (*capacity <= target) return 0.0;
  if (*cycles < minimumCycles) return std::nullopt;
  const auto rate = cyclesPerMonth(days);
  if (!rate || !(*rate > 0)) return std::nullopt;
  // Wear is measured from 100: at 90 after 200 cycles it is 0.05 a cycle, so a target of 80 is 200
  // cycles away, or 20 months at 10 a month.
  const double lossPerCycle = (100 - *capacity) / static_cast<double>(*cycles);
  if (!(lossPerCycle > 0)) return std::nullopt;
  return (*capacity - target) / lossPerCycle / *rate;
}

std::optional<double> BHF::estimate(double target, const std::vector<BatteryDay>& days) {
  // An answer of zero months is still an answer and does not fall through to the cycles.
  if (auto byTrend = monthsUntil(target, days)) return byTrend;
  return monthsUntilByCycles(target, days);
}

std::optional<double> DiskForecast::daysUntilFull(const std::vector<DayValue>& values) {
  if (values.size() < minimumValues) return std::nullopt;
  const double first = referenceSeconds(values.front().day);
  std::vector<std::pair<double, double>> points;
  points.reserve(values.size());
  for (const auto& v : values) points.emplace_back((referenceSeconds(v.day) - first) / 86'400, v.average);
  const auto s = slope(points);
  if (!s || !(*s <= -minimumDailyFall)) return std::nullopt;
  // With 50 left and a fall of 2 a day this gives 25 days; a negative last value is taken as zero.
  return std::max(values.back().average, 0.0) / -*s;
}

}  // namespace ombrelith::core
