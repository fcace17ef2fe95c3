#include "Core/Analyses/FocusStreaks.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "Core/Foundation/LocalCalendar.h"

namespace ombrelith::core {

namespace {

double focusSeconds(Date d) { return referenceSeconds(d); }

// The app of the first stretch after `last` that is not a glance, unless the
// user stepped away (a gap of more than a glance) first.
std::optional<AppIdentity> streakBreaker(const std::vector<FocusStretch>& sorted, std::size_t last, double end) {
  double mark = end;
  for (std::size_t j = last + 1; j < sorted.size(); ++j) {
    const auto& next = sorted[j];
    const double start = focusSeconds(next.start);
    if (start - mark > FocusStreaks::glance) return std::nullopt;
    if (focusSeconds(next.end) - start > FocusStreaks::glance) return next.app;
    mark = std::max(mark, focusSeconds(next.end));
  }
  return std::nullopt;
}

}  // namespace

std::vector<FocusStreak> FocusStreaks::streaks(const std::vector<FocusStretch>& stretches) {
  // Only stretches with finite times: the sort never compares a date that is
  // not a number, and no day is asked for an infinitely distant start.
  std::vector<FocusStretch> sorted;
  for (const auto& s : stretches)
    if (s.end > s.start && std::isfinite(focusSeconds(s.start)) && std::isfinite(focusSeconds(s.end)))
      sorted.push_back(s);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const FocusStretch& a, const FocusStretch& b) { return a.start < b.start; });

  std::vector<FocusStreak> out;
  std::size_t i = 0;
  while (i < sorted.size()) {
    const auto& first = sorted[i];
    double end = focusSeconds(first.end);
    double seconds = end - focusSeconds(first.start);
    std::size_t last = i;
    for (std::size_t j = i + 1; j < sorted.size(); ++j) {
      const auto& next = sorted[j];
      if (focusSeconds(next.start) - end > glance) break;
      if (next.app.id != first.app.id) continue;  // a look elsewhere within the glance window
      seconds += std::max(0.0, focusSeconds(next.end) - std::max(end, focusSeconds(next.start)));
      end = std::max(end, focusSeconds(next.end));
      last = j;
    }
    out.push_back(
        FocusStreak{first.app, first.start, dateFromReference(end), seconds, streakBreaker(sorted, last, end)});
    i = last + 1;
  }
  return out;
}

FocusStreaks::Report FocusStreaks::report(const std::vector<FocusStretch>& stretches, const LocalCalendar& calendar) {
  const auto all = streaks(stretches);

  std::map<Date, std::vector<FocusStreak>, std::greater<>> byDay;
  for (const auto& streak : all) byDay[calendar.startOfDay(streak.start)].push_back(streak);
  Report report;
  for (auto& [day, list] : byDay) {
    std::stable_sort(list.begin(), list.end(), [](const FocusStreak& a, const FocusStreak& b) {
      if (a.seconds != b.seconds) return a.seconds > b.seconds;
      return a.start < b.start;
    });
    if (list.size() > shownPerDay) list.resize(shownPerDay);
    report.days.push_back(Day{day, std::move(list)});
  }

  // Counted per app id, in the order the breakers were first met.
  std::vector<Breaker> breakers;
  std::map<std::string, std::size_t> position;
  for (const auto& streak : all) {
    if (streak.seconds < worthBreaking || !streak.brokenBy) continue;
    auto [it, added] = position.try_emplace(streak.brokenBy->id, breakers.size());
    if (added) breakers.push_back(Breaker{*streak.brokenBy, 0});
    ++breakers[it->second].count;
  }
  // Equal counts by name in plain byte order; equal names keep the order of
  // their first break.
  std::stable_sort(breakers.begin(), breakers.end(), [](const Breaker& a, const Breaker& b) {
    if (a.count != b.count) return a.count > b.count;
    return a.app.name < b.app.name;
  });
  if (breakers.size() > shownBreakers) breakers.resize(shownBreakers);
  report.breakers = std::move(breakers);
  return report;
}

}  // namespace ombrelith::core
