/*
 * Builds a report over seven local days from whatever history the store can give, and works out
 * the days and hours a weekly summary can be set for. Loading fixes the week's days first, because
 * many later reads start from them, then finds out which extra interfaces the store implements. A
 * missing interface or a failed read leaves a zero or an empty value and the rest is still filled
 * in. Sleep, busiest day and recording start are derived last, from what was gathered.
 */
#include "Core/Reports/WeeklyReport.h"

#include <algorithm>
#include <cmath>

#include "Core/Analyses/BusiestHours.h"
#include "Core/Developer/AgentHistoryStore.h"
#include "Core/Devices/BatterySeries.h"
#include "Core/Devices/PowerEventStore.h"
#include "Core/Devices/SleepTimeline.h"
#include "Core/Devices/TimeInFront.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Localized.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Records/Stores.h"

namespace ombrelith::core {

// One second is taken off so that an end at midnight belongs to the day just finished: Monday
// 00:00 gives the previous Monday through Sunday. Days come oldest first, and an end at 15:00 cuts
// the last day at 15:00.
std::vector<DateInterval> WeeklyReport::days(Date ending, const LocalCalendar& calendar) {
  const Date lastDay = calendar.startOfDay(dateFromReference(referenceSeconds(ending) - 1));
  std::vector<DateInterval> out;
  for (int offset = -6; offset <= 0; ++offset) {
    const Date dayStart = calendar.addingDays(lastDay, offset);
    const Date next = calendar.addingDays(dayStart, 1);
    // A day without length is left out, as is one whose bounds don't compare, so the result can
    // hold fewer than seven days or none.
    if (!(next > dayStart)) continue;
    out.push_back({dayStart, std::min(next, std::max(dayStart, ending))});
  }
  return out;
}

// The strict comparison keeps the earliest of equal days. With no time above zero it gives
// nothing, which sends the loader to the CPU averages for a busiest day.
std::optional<DayTotal> WeeklyReport::mostInUse() const {
  std::optional<DayTotal> best;
  for (const auto& day : activeByDay)
    if (day.seconds > 0 && (!best || day.seconds > best->seconds)) best = day;
  return best;
}

// Reports a start only when the first focus record lies more than an hour into the week, so a
// partly recorded week can be told apart. In a week starting at 00:00, a first record at 00:40
// (2,400 s) gives nothing and one at 09:00 (32,400 s) is returned.
std::optional<Date> WeeklyReport::recordingStart(std::optional<Date> firstFocus, Date weekStart) {
  if (firstFocus && referenceSeconds(*firstFocus) - referenceSeconds(weekStart) > 3'600) return firstFocus;
  return std::nullopt;
}

std::optional<double> WeeklyReport::activeChange() const {
  // Written as a negated >= so that a NaN earlier total is refused too. Once 36,000 s passes the
  // minimum, 45,000 s now gives 9,000 / 36,000 = 0.25.
  if (!previousActiveSeconds || !(*previousActiveSeconds >= leastEarlierSeconds)) return std::nullopt;
  return (activeSeconds - *previousActiveSeconds) / *previousActiveSeconds;
}

// Cuts the time into stretches from noon to noon, so that sleep on both sides of midnight counts
// as one night, and averages the sleep found in each.
std::optional<double> WeeklyReport::averageSleep(const std::vector<PowerEvent>& events, Date from, Date to,
                                                 const LocalCalendar& calendar) {
  const auto day = calendar.parts(from);
  double night = referenceSeconds(calendar.date(day.year, day.month, day.day, 12));
  // Without a usable noon the steps start at `from` itself; a NaN here would end the loop before
  // its first night.
  if (!std::isfinite(night)) night = referenceSeconds(from);
  const double last = referenceSeconds(to);
  double sum = 0;
  int counted = 0;
  // Fixed 24-hour steps: a night spanning a clock change keeps its length.
  while (night < last) {
    const double nightEnd = std::min(night + 86'400, last);
    // Only the last stretch is cut by `to`, so one that is too short to judge as a night ends the
    // loop.
    if (nightEnd - night < shortestNight) break;
    double slept = 0;
    for (const auto& span :
         SleepTimeline::asleep(events, dateFromReference(night), dateFromReference(nightEnd), std::nullopt))
      slept += span.seconds();
    // A night below the minimum leaves both the sum and the count untouched. With nights of 25,200
    // s and 28,800 s counted and a third skipped, the result is 54,000 / 2 = 27,000 s.
    if (slept >= leastSleep) {
      sum += slept;
      ++counted;
    }
    night += 86'400;
  }
  if (counted == 0) return std::nullopt;
  return sum / counted;
}

WeeklyReport WeeklyReportLoader::load(HistoryStore& history, const Sources& sources, Date end,
                                      const LocalCalendar& calendar) {
  WeeklyReport report;
  report.end = end;
  const auto days = WeeklyReport::days(end, calendar);
  // With no usable days the start falls back to a fixed length before the end, without the
  // calendar.
  report.start = days.empty() ? dateFromReference(referenceSeconds(end) - weekSeconds) : days.front().start;
  const Date start = report.start;

  // Each cast gives null when the store lacks that interface, so every use below is guarded.
  auto* focus = dynamic_cast<FocusStore*>(&history);
  auto* daily = dynamic_cast<DailyHistoryStore*>(&history);
  auto* power = dynamic_cast<PowerEventStore*>(&history);
  auto* agents = dynamic_cast<AgentHistoryStore*>(&history);

  std::optional<Date> firstFocus;
  if (focus) {
    report.activeSeconds = focus->totalTime(start, end).value_or(0);
    // The earlier total stays unset when its read fails, so the change is unknown and not measured
    // against zero.
    if (auto before = focus->totalTime(dateFromReference(referenceSeconds(start) - weekSeconds), start))
      report.previousActiveSeconds = *before;
    report.topApps = focus->timeByApp(start, end, topAppCount).value_or(std::vector<AppTotal>{});
    firstFocus = focus->firstStart().value_or(std::nullopt);
  }
  // The eight days before `end` hold every night of the week with the sleep
  // that began before it; the day after `end` holds the wake of a sleep
  // running over it.
  const Date eightDaysBefore = dateFromReference(referenceSeconds(end) - 8 * secondsPerDay);
  std::vector<PowerEvent> events;
  if (power)
    events = power->powerEvents(eightDaysBefore, dateFromReference(referenceSeconds(end) + secondsPerDay))
                 .value_or(std::vector<PowerEvent>{});
  std::vector<DayValue> dailyCPU;
  if (daily) {
    report.dataBytes = daily->total({Metric::netIn, Metric::netOut}, start, end).value_or(0);
    report.writtenBytes = daily->total({Metric::diskWrite}, start, end).value_or(0);
    // The store counts days back from its present: enough of them to reach
    // the week's first day, then only the week's own days. Seven days back
    // from an `end` after midnight reach into the day before the week, whose
    // busy CPU would make a busiest day outside it.
    const Date now = sources.now ? sources.now() : ReferenceClock::now();
    // An `end` in the future counts as zero days behind, and the cap keeps the cast to int in
    // range. An `end` two and a half days ago asks for 7 + 3 = 10 days.
    const double behind = std::max(0.0, referenceSeconds(now) - referenceSeconds(end));
    const double days = 7 + std::ceil(std::min(behind, 36'500 * secondsPerDay) / secondsPerDay);
    for (const auto& value : daily->dailyValues(Metric::cpu, static_cast<int>(days)).value_or(std::vector<DayValue>{}))
      if (value.day >= start && value.day < end) dailyCPU.push_back(value);
  }
  if (sources.crashReports) {
    for (const auto& crash : sources.crashReports(start)) {
      // The source is given only a start, so crashes at or after `end` are dropped here.
      if (!crash.isAppCrash() || !(crash.at < end)) continue;
      std::optional<std::string> installed;
      if (sources.installedVersion) installed = sources.installedVersion(*crash.bundleID);
      if (crash.isCurrent(installed)) ++report.crashes;
    }
  }
  // A row is added for each day even without focus data, with zero seconds, so the list keeps the
  // shape of the week.
  for (const auto& day : days)
    report.activeByDay.push_back({day.start, focus ? focus->totalTime(day.start, day.end).value_or(0) : 0});
  if (agents) {
    auto rows = agents->agentUsage(start, end);
    if (rows && !rows->empty()) {
      double seconds = 0;
      for (const auto& day : AgentWeek::byDay(*rows, days)) seconds += day.seconds;
      report.agentSeconds = seconds;
      auto totals = AgentWeek::totals(*rows, calendar);
      if (!totals.empty()) report.topAgent = totals.front();
    }
  }
  if (sources.hasBattery) {
    // The battery level over the week's days; a store without dated series
    // answers its last seven days, kept up to `end`.
    std::vector<SeriesPoint> levels;
    if (daily) {
      levels = daily->series(Metric::batteryLevel, std::nullopt, start, end).value_or(std::vector<SeriesPoint>{});
    } else {
      levels = history.series(Metric::batteryLevel, std::nullopt, HistoryRange::d7).value_or(std::vector<SeriesPoint>{});
      std::erase_if(levels, [&](const SeriesPoint& point) { return !(point.at < end); });
    }
    report.charges = ChargeSessions::count(levels);
  }
  report.averageSleepSeconds = WeeklyReport::averageSleep(events, start, end, calendar);
  if (auto busiest = report.mostInUse()) {
    report.busiestDay = busiest->day;
  } else {
    // Used when no day has active time; among equal averages the first in the list wins.
    const DayValue* hottest = nullptr;
    for (const auto& value : dailyCPU)
      if (!hottest || value.average > hottest->average) hottest = &value;
    if (hottest) report.busiestDay = hottest->day;
  }
  report.recordingSince = WeeklyReport::recordingStart(firstFocus, start);
  return report;
}

// The evening choice shares Sunday's number, so it is mapped before the cast, which relies on the
// other enum values matching the calendar's weekday numbers.
int WeeklySummaryDays::weekday(WeeklySummaryDay day) {
  if (day == WeeklySummaryDay::sundayEvening) return 1;
  return static_cast<int>(day);  // sunday is 1 ... saturday 7
}

int WeeklySummaryDays::hour(WeeklySummaryDay day) { return isEvening(day) ? 18 : 9; }

// Follows the calendar's own weekday order, with the evening choice after the plain one of the
// same day. Where the week starts on Monday, the list ends with Sunday and then Sunday evening.
std::vector<WeeklySummaryDay> WeeklySummaryDays::offered(const LocalCalendar& calendar) {
  std::vector<WeeklySummaryDay> out;
  for (const auto weekdayNumber : BusiestHours::weekdays(calendar)) {
    for (const auto day : allCases<WeeklySummaryDay>())
      if (weekday(day) == weekdayNumber && !isEvening(day)) out.push_back(day);
    for (const auto day : allCases<WeeklySummaryDay>())
      if (weekday(day) == weekdayNumber && isEvening(day)) out.push_back(day);
  }
  return out;
}

std::string WeeklySummaryDays::title(WeeklySummaryDay day, const LocalCalendar& calendar) {
  // TRANSLATORS: Weekly summary: sent at 6 pm on Sunday
  if (isEvening(day)) return localized("Sunday evening");
  const auto names = calendar.weekdayNames();
  // Weekday numbers start at 1 and the names at index 0, so Sunday's 1 reads the first name. An
  // index past the list gives an empty title.
  const auto index = static_cast<std::size_t>(weekday(day) - 1);
  return index < names.size() ? names[index] : std::string();
}

}  // namespace ombrelith::core
