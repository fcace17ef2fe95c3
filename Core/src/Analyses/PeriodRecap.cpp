#include "Core/Analyses/PeriodRecap.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/SortKey.h"

namespace ombrelith::core {

namespace {

constexpr double leastPreviousActive = 3'600;
constexpr double quietRecap = 60;

Date recapDate(double seconds) { return dateFromReference(seconds); }

}  // namespace

std::optional<double> PeriodRecap::activeChange() const {
  // Not-a-number fails the comparison and counts as below an hour.
  if (!previousActiveSeconds || !(*previousActiveSeconds >= leastPreviousActive)) return std::nullopt;
  if (recordingSince) return std::nullopt;
  return (activeSeconds - *previousActiveSeconds) / *previousActiveSeconds;
}

bool PeriodRecap::isEmpty() const { return activeSeconds < quietRecap && topApps.empty() && dataBytes == 0; }

DateInterval LookingBack::interval(PeriodRecap::Span span, Date date, Date now, const LocalCalendar& calendar) {
  DateInterval whole{date, recapDate(referenceSeconds(date) + secondsPerDay)};
  // A date that is not finite has no calendar month or year.
  if (std::isfinite(referenceSeconds(date))) {
    const DateParts parts = calendar.parts(date);
    if (span == PeriodRecap::Span::month) {
      whole.start = calendar.date(parts.year, parts.month, 1);
      whole.end = calendar.addingMonths(whole.start, 1);
    } else {
      whole.start = calendar.date(parts.year, 1, 1);
      whole.end = calendar.date(parts.year + 1, 1, 1);
    }
  }
  const Date end = std::max(whole.start, std::min(whole.end, now));
  return {whole.start, end};
}

DateInterval LookingBack::previous(PeriodRecap::Span span, const DateInterval& current, const LocalCalendar& calendar) {
  if (!std::isfinite(referenceSeconds(current.start))) return {current.start, current.start};
  const Date start = calendar.addingMonths(current.start, span == PeriodRecap::Span::month ? -1 : -12);
  return {start, current.start};
}

LookingBack::CameAndWent LookingBack::cameAndWent(const std::vector<AppTotal>& current,
                                                  const std::vector<AppTotal>& previous) {
  std::set<std::string, std::less<>> before;
  for (const auto& entry : previous) before.insert(entry.app.id);
  std::set<std::string, std::less<>> now;
  for (const auto& entry : current) now.insert(entry.app.id);

  CameAndWent out;
  for (const auto& entry : current)
    if (out.came.size() < cameAndWentShown && entry.value >= cameAfter && !before.contains(entry.app.id))
      out.came.push_back(entry);
  for (const auto& entry : previous)
    if (out.went.size() < cameAndWentShown && entry.value >= wentAfter && !now.contains(entry.app.id))
      out.went.push_back(entry);
  return out;
}

std::vector<DayTotal> LookingBack::busiest(const std::vector<DayTotal>& days, std::int64_t count) {
  // Days without use (and figures that are not numbers) are dropped first,
  // so the sort compares numbers only.
  std::vector<DayTotal> used;
  for (const auto& day : days)
    if (day.seconds > 0) used.push_back(day);
  std::stable_sort(used.begin(), used.end(), [](const DayTotal& a, const DayTotal& b) {
    if (a.seconds != b.seconds) return a.seconds > b.seconds;
    return sortKey(a.day) < sortKey(b.day);
  });
  // A negative count asks for nothing.
  const auto keep = static_cast<std::size_t>(std::max<std::int64_t>(count, 0));
  if (used.size() > keep) used.resize(keep);
  return used;
}

LookingBack::AgentTime LookingBack::agents(const std::vector<AgentUsage>& rows) {
  // Quarters keyed by sort key, so a start that is not a number cannot
  // upset the map's order; sums in doubles, which cannot overflow.
  std::map<double, std::int64_t> busiestAgentInQuarter;
  std::map<std::string, double> minutesByProject;
  for (const auto& row : rows) {
    auto [it, added] = busiestAgentInQuarter.try_emplace(sortKey(row.start), row.minutes);
    if (!added) it->second = std::max(it->second, row.minutes);
    if (!row.project.empty()) minutesByProject[row.project] += static_cast<double>(row.minutes);
  }
  AgentTime out;
  double minutes = 0;
  for (const auto& [quarter, most] : busiestAgentInQuarter) minutes += static_cast<double>(most);
  out.seconds = minutes * 60;
  // On equal sums the first project by name is named, so the choice is stable.
  const std::pair<const std::string, double>* top = nullptr;
  for (const auto& entry : minutesByProject)
    if (!top || entry.second > top->second) top = &entry;
  if (top) out.project = top->first;
  return out;
}

}  // namespace ombrelith::core
