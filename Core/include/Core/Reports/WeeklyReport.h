#pragma once

// The summary of the last seven calendar days ("Your week"), the rules its
// loader fills it with, the loader over the recorded history, and the
// moments at which the weekly summary can be sent.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Developer/AgentWeek.h"
#include "Core/Devices/CrashReport.h"
#include "Core/Devices/PowerEvent.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/DateInterval.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/HistorySeries.h"
#include "Core/Reports/DayTotal.h"

namespace ombrelith::core {

class LocalCalendar;
class HistoryStore;

struct WeeklyReport {
  Date start;  // the first day's start
  Date end;    // the end of the covered span
  double activeSeconds = 0;
  std::optional<double> previousActiveSeconds;  // the seven days before
  std::vector<AppTotal> topApps;                // by time in front
  std::optional<double> averageSleepSeconds;    // per night
  double dataBytes = 0;
  double writtenBytes = 0;
  std::int64_t crashes = 0;
  std::optional<Date> busiestDay;
  std::optional<std::int64_t> charges;  // absent without battery data
  std::optional<Date> recordingSince;   // only when recording began during the week
  std::vector<DayTotal> activeByDay;    // one per day interval, oldest first
  std::optional<double> agentSeconds;
  std::optional<AgentWeek::Total> topAgent;

  static constexpr double leastEarlierSeconds = 3'600;  // a change needs this much the week before
  static constexpr double shortestNight = 43'200;       // a night measured must be this long
  static constexpr double leastSleep = 3'600;           // a night counts with this much sleep

  // The seven day intervals ending with the day of `ending` (a moment exactly
  // at midnight closes the day before): six whole days and the last one up
  // to `ending`, oldest first. Days the calendar cannot form are left out.
  static std::vector<DateInterval> days(Date ending, const LocalCalendar& calendar);

  // The day with the most time in use, the earliest on a tie; absent when no
  // day had any.
  std::optional<DayTotal> mostInUse() const;

  // `firstFocus` when recording began more than an hour into the week.
  static std::optional<Date> recordingStart(std::optional<Date> firstFocus, Date weekStart);

  // (now - before) / before, given only with an hour or more the week before.
  std::optional<double> activeChange() const;

  // The mean sleep of the nights (noon to noon, the first at noon on the day
  // of `from`) that are at least 12 hours long and hold an hour of sleep or
  // more; absent when none does. A sleep with no wake after it counts nothing.
  static std::optional<double> averageSleep(const std::vector<PowerEvent>& events, Date from, Date to,
                                            const LocalCalendar& calendar);

  friend bool operator==(const WeeklyReport&, const WeeklyReport&) = default;
};
OMBRELITH_RECORD(WeeklyReport, start, end, activeSeconds, previousActiveSeconds, topApps, averageSleepSeconds,
                 dataBytes, writtenBytes, crashes, busiestDay, charges, recordingSince, activeByDay, agentSeconds,
                 topAgent);

// Gathers the report of the week ending at `end` from the recorded history:
// time in front (this week, the week before, per day, the top five apps),
// sleep, network data and disk writes, crashes, the busiest day, battery
// charges and coding-agent time. Each capability the history object lacks,
// and each query that fails, gives its field's neutral value; loading never
// fails. Every figure belongs to the week asked for, also when that week
// ended a while ago (a weekly summary sent late, after the computer slept
// through its time): battery charges and the daily CPU are read over the
// week's own days, from `start` (not seven days back from `end`, which
// reaches into the day before the week), sleep over the nights of the week,
// and crashes count only before `end`.
struct WeeklyReportLoader {
  WeeklyReportLoader() = delete;

  struct Sources {
    // Crash reports at or after a moment; none when empty.
    std::function<std::vector<CrashReport>(Date since)> crashReports;
    // The version of an app installed now, by bundle id; unknown when empty.
    std::function<std::optional<std::string>(const std::string& bundleID)> installedVersion;
    bool hasBattery = false;
    // The present, which the store's "last days" queries count back from;
    // the system clock when empty.
    std::function<Date()> now;
  };

  static constexpr std::int64_t topAppCount = 5;
  static constexpr double weekSeconds = 604'800;

  static WeeklyReport load(HistoryStore& history, const Sources& sources, Date end, const LocalCalendar& calendar);
};

// When the weekly summary is sent: a weekday at 9, or Sunday at 18.
enum class WeeklySummaryDay { sundayEvening, sunday, monday, tuesday, wednesday, thursday, friday, saturday };

struct WeeklySummaryDays {
  WeeklySummaryDays() = delete;
  static int weekday(WeeklySummaryDay day);  // 1 = Sunday
  static int hour(WeeklySummaryDay day);
  static bool isEvening(WeeklySummaryDay day) { return day == WeeklySummaryDay::sundayEvening; }
  // Every case in the calendar's week order, the morning before the evening.
  static std::vector<WeeklySummaryDay> offered(const LocalCalendar& calendar);
  // "Sunday evening", or the calendar's own name of the weekday.
  static std::string title(WeeklySummaryDay day, const LocalCalendar& calendar);
};

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::WeeklySummaryDay> {
  using D = ombrelith::core::WeeklySummaryDay;
  static constexpr std::array<std::pair<D, std::string_view>, 8> values{{{D::sundayEvening, "sundayEvening"},
                                                                         {D::sunday, "sunday"},
                                                                         {D::monday, "monday"},
                                                                         {D::tuesday, "tuesday"},
                                                                         {D::wednesday, "wednesday"},
                                                                         {D::thursday, "thursday"},
                                                                         {D::friday, "friday"},
                                                                         {D::saturday, "saturday"}}};
};
