/*
 * Turns quarter-hour usage rows into totals by agent and project, time by day, and unbroken
 * stretches of work. Totals and stretches work on rows grouped by agent and project, so parallel
 * work adds up there. The day view merges all rows by quarter instead, so its sum can be smaller
 * than that of the totals. Rows without a finite start are left out of all three.
 */
#include "Core/Developer/AgentWeek.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Saturating.h"

namespace ombrelith::core {

namespace {

constexpr double quarterSeconds = 900;
constexpr std::int64_t quarterMinutes = 15;

// The separator keeps pairs apart that would otherwise join to the same text, such as "ab" with
// "c" and "a" with "bc".
std::string keyOf(const AgentUsage& row) { return row.agent + '\x1f' + row.project; }

bool hasRealStart(const AgentUsage& row) { return std::isfinite(referenceSeconds(row.start)); }

// Rows with a real start, grouped by agent and project, each group in input
// order (so its first row names it); every caller sorts what it builds.
std::map<std::string, std::vector<const AgentUsage*>> grouped(const std::vector<AgentUsage>& rows) {
  std::map<std::string, std::vector<const AgentUsage*>> groups;
  for (const auto& row : rows)
    if (hasRealStart(row)) groups[keyOf(row)].push_back(&row);
  return groups;
}

}  // namespace

std::vector<AgentWeek::Total> AgentWeek::totals(const std::vector<AgentUsage>& rows, const LocalCalendar& calendar) {
  std::vector<Total> out;
  for (const auto& [key, members] : grouped(rows)) {
    Total total{members.front()->agent, members.front()->project, 0, 0, 0, 0};
    // A set, so several quarters within one local day count as one day.
    std::set<Date> days;
    for (const AgentUsage* row : members) {
      total.minutes = saturatingAdd(total.minutes, row->minutes);
      total.cpuTotal += row->cpuTotal;
      total.peakMemory = std::max(total.peakMemory, row->peakMemory);
      days.insert(calendar.startOfDay(row->start));
    }
    total.days = static_cast<std::int64_t>(days.size());
    out.push_back(std::move(total));
  }
  std::sort(out.begin(), out.end(), [](const Total& a, const Total& b) {
    if (a.minutes != b.minutes) return a.minutes > b.minutes;
    // Equal minutes fall back to agent and then project, which gives ties a fixed order.
    if (a.agent != b.agent) return a.agent < b.agent;
    return a.project < b.project;
  });
  return out;
}

std::vector<DayTotal> AgentWeek::byDay(const std::vector<AgentUsage>& rows, const std::vector<DateInterval>& days) {
  // Concurrent agents or projects in one quarter count once; a stored count
  // below zero counts as none.
  std::map<Date, std::int64_t> quarters;
  for (const auto& row : rows) {
    if (!hasRealStart(row)) continue;
    auto [it, inserted] = quarters.try_emplace(row.start, row.minutes);
    if (!inserted) it->second = std::max(it->second, row.minutes);
  }
  std::vector<DayTotal> out;
  out.reserve(days.size());
  for (const auto& day : days) {
    std::int64_t minutes = 0;
    // A quarter belongs to the day in which it starts; one that starts exactly at the day's end is
    // left for the next. Quarters of 12 and 20 minutes add 12 + 15 = 27 minutes, or 1620 seconds.
    for (auto it = quarters.lower_bound(day.start); it != quarters.end() && it->first < day.end; ++it)
      minutes += std::clamp<std::int64_t>(it->second, 0, quarterMinutes);
    out.push_back(DayTotal{day.start, static_cast<double>(minutes) * 60});
  }
  return out;
}

std::vector<AgentWeek::Stretch> AgentWeek::stretches(const std::vector<AgentUsage>& rows) {
  const auto quarterAfter = [](Date start) { return start + ReferenceClock::duration(quarterSeconds); };
  std::vector<Stretch> out;
  for (auto& [key, members] : grouped(rows)) {
    // The loop below compares a row only with the run before it, so rows must come in order of
    // start.
    std::stable_sort(members.begin(), members.end(),
                     [](const AgentUsage* a, const AgentUsage* b) { return a->start < b->start; });
    const std::string& agent = members.front()->agent;
    const std::string& project = members.front()->project;
    std::optional<Stretch> run;
    for (const AgentUsage* row : members) {
      // Touching quarters join: starts at 9:00, 9:15 and 9:45 give 9:00 to 9:30 and 9:45 to 10:00.
      // A second row with the same start leaves the end alone and adds its minutes.
      if (run && run->end >= row->start) {
        run->end = quarterAfter(row->start);
        run->minutes = saturatingAdd(run->minutes, row->minutes);
      } else {
        if (run) out.push_back(std::move(*run));
        run = Stretch{agent, project, row->start, quarterAfter(row->start), row->minutes};
      }
    }
    // The last run of a group has no later row to close it.
    if (run) out.push_back(std::move(*run));
  }
  std::stable_sort(out.begin(), out.end(), [](const Stretch& a, const Stretch& b) {
    if (a.start != b.start) return a.start < b.start;
    return a.agent < b.agent;
  });
  return out;
}

}  // namespace ombrelith::core
