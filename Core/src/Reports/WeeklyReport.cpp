#include "Core/Reports/WeeklyReport.h"

#include <algorithm>
#include <cmath>

#include "Core/Analyses/BusiestHours.h"
#include "Core/Devices/SleepTimeline.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Localized.h"

namespace ombrelith::core {

std::vector<DateInterval> WeeklyReport::days(Date ending, const LocalCalendar& calendar) {
  const Date lastDay = calendar.startOfDay(dateFromReference(referenceSeconds(ending) - 1));
  std::vector<DateInterval> out;
  for (int offset = -6; offset <= 0; ++offset) {
    const Date dayStart = calendar.addingDays(lastDay, offset);
    const Date next = calendar.addingDays(dayStart, 1);
    if (!(next > dayStart)) continue;
    out.push_back({dayStart, std::min(next, std::max(dayStart, ending))});
  }
  return out;
}

std::optional<DayTotal> WeeklyReport::mostInUse() const {
  std::optional<DayTotal> best;
  for (const auto& day : activeByDay)
    if (day.seconds > 0 && (!best || day.seconds > best->seconds)) best = day;
  return best;
}

std::optional<Date> WeeklyReport::recordingStart(std::optional<Date> firstFocus, Date weekStart) {
  if (firstFocus && referenceSeconds(*firstFocus) - referenceSeconds(weekStart) > 3'600) return firstFocus;
  return std::nullopt;
}

std::optional<double> WeeklyReport::activeChange() const {
  if (!previousActiveSeconds || !(*previousActiveSeconds >= leastEarlierSeconds)) return std::nullopt;
  return (activeSeconds - *previousActiveSeconds) / *previousActiveSeconds;
}

std::optional<double> WeeklyReport::averageSleep(const std::vector<PowerEvent>& events, Date from, Date to,
                                                 const LocalCalendar& calendar) {
  const auto day = calendar.parts(from);
  double night = referenceSeconds(calendar.date(day.year, day.month, day.day, 12));
  if (!std::isfinite(night)) night = referenceSeconds(from);
  const double last = referenceSeconds(to);
  double sum = 0;
  int counted = 0;
  // Fixed 24-hour steps: a night spanning a clock change keeps its length.
  while (night < last) {
    const double nightEnd = std::min(night + 86'400, last);
    if (nightEnd - night < shortestNight) break;
    double slept = 0;
    for (const auto& span :
         SleepTimeline::asleep(events, dateFromReference(night), dateFromReference(nightEnd), std::nullopt))
      slept += span.seconds();
    if (slept >= leastSleep) {
      sum += slept;
      ++counted;
    }
    night += 86'400;
  }
  if (counted == 0) return std::nullopt;
  return sum / counted;
}

int WeeklySummaryDays::weekday(WeeklySummaryDay day) {
  if (day == WeeklySummaryDay::sundayEvening) return 1;
  return static_cast<int>(day);  // sunday is 1 ... saturday 7
}

int WeeklySummaryDays::hour(WeeklySummaryDay day) { return isEvening(day) ? 18 : 9; }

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
  const auto index = static_cast<std::size_t>(weekday(day) - 1);
  return index < names.size() ? names[index] : std::string();
}

}  // namespace ombrelith::core
