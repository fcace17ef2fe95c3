/*
 * Groups hourly samples by weekday and hour, averages their processor use, and picks the hardest
 * and idlest of the well-covered cells. Samples are filtered and summed first, then cells are
 * built, and only then are the two extremes chosen. Results are filled in step by step, so an
 * early return still hands back the cells, the day count and the earliest time.
 */
#include "Core/Analyses/BusiestHours.h"

#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "Core/Foundation/LocalCalendar.h"

namespace ombrelith::core {

BusiestHours BusiestHours::read(const std::vector<HourSample>& samples, const LocalCalendar& calendar) {
  struct Sums {
    double weighted = 0;
    double minutes = 0;
    std::set<double> days;
  };
  std::map<std::pair<std::int64_t, std::int64_t>, Sums> keys;  // by weekday, then hour
  std::set<double> allDays;
  BusiestHours out;
  for (const auto& s : samples) {
    // Runs before the filter below, so a sample too poor to be averaged can still set the earliest
    // time.
    if (!std::isnan(referenceSeconds(s.at)) && (!out.since || s.at < *out.since)) out.since = s.at;
    // A time that is not finite has no weekday or hour.
    if (!(s.coveredMinutes > 0) || !std::isfinite(s.cpu) || !std::isfinite(referenceSeconds(s.at))) continue;
    const DateParts parts = calendar.parts(s.at);
    const double day = referenceSeconds(calendar.startOfDay(s.at));
    Sums& sums = keys[{parts.weekday, parts.hour}];
    // Weighting by covered minutes keeps a short sample from counting as a full one: 80 % over 10
    // minutes and 20 % over 30 give 1400 / 40 = 35 %.
    sums.weighted += s.cpu * s.coveredMinutes;
    sums.minutes += s.coveredMinutes;
    sums.days.insert(day);
    allDays.insert(day);
  }
  for (const auto& [key, sums] : keys)
    out.cells.push_back({key.first, key.second, sums.weighted / sums.minutes, sums.minutes,
                         static_cast<std::int64_t>(sums.days.size())});
  out.dayCount = static_cast<std::int64_t>(allDays.size());
  if (out.dayCount < minimumDays) return out;

  // Points into out.cells, which must not grow from here on or the pointers would dangle.
  std::vector<const Cell*> named;
  for (const auto& c : out.cells)
    if (c.minutes >= namedMinutes && c.days >= namedDays) named.push_back(&c);
  if (named.empty()) return out;
  // Cells come in id order, so keeping the first of equal averages lets the
  // smaller id win.
  const Cell* hardest = named.front();
  const Cell* idlest = named.front();
  for (const Cell* c : named) {
    if (c->average > hardest->average) hardest = c;
    if (c->average < idlest->average) idlest = c;
  }
  out.hardest = *hardest;
  // With a single named cell both pointers are the same, so idlest stays unset.
  if (named.size() >= 2) out.idlest = *idlest;
  return out;
}

std::vector<std::int64_t> BusiestHours::weekdays(const LocalCalendar& calendar) {
  std::vector<std::int64_t> out;
  // Weekdays run from 1 to 7, hence the shift to zero before the modulo: a first weekday of 2
  // gives 2, 3, 4, 5, 6, 7, 1.
  for (int i = 0; i < 7; ++i) out.push_back((calendar.firstWeekday() - 1 + i) % 7 + 1);
  return out;
}

}  // namespace ombrelith::core
