#pragma once

// The texts of the two summary notifications the app sends on its own
// schedule, and when each is due: the daily digest (the busiest apps and the
// alerts of the last day, from 07:00) and the weekly summary (time in use,
// sleep, coding-agent time and crashes of a week, at 09:00 on the chosen day
// or 18:00 on Sunday evening). Pure: everything comes in as arguments.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/Alert.h"
#include "Core/Records/HistorySeries.h"
#include "Core/Reports/WeeklyReport.h"

namespace ombrelith::alerts {

struct Digest {
  Digest() = delete;

  struct Content {
    std::string title;
    std::string body;

    friend bool operator==(const Content&, const Content&) = default;
  };

  // After the user picks another day, a send time this close to the last
  // summary is skipped, so two summaries never come days apart.
  static constexpr double dayChangeGap = 345'600;

  // Each list largest first. Figures are formatted for `locale` (empty: the
  // current one). Nothing when there is nothing worth saying.
  static std::optional<Content> daily(const std::vector<core::AppTotal>& cpu, const std::vector<core::AppTotal>& memory,
                                      const std::vector<core::AppTotal>& network,
                                      const std::vector<core::Alert>& alerts, std::string_view locale = {});

  // Nothing for a week with less than an hour of use or one only partly recorded.
  static std::optional<Content> weekly(const core::WeeklyReport& report, core::WeeklySummaryDay day, core::Date now,
                                       const core::LocalCalendar& calendar);

  // From 07:00, once per calendar day.
  static bool dailyDue(core::Date now, std::optional<core::Date> lastSent, const core::LocalCalendar& calendar);

  static bool weeklyDue(core::Date now, std::optional<core::Date> lastSent, core::WeeklySummaryDay day,
                        std::optional<core::Date> dayChanged, const core::LocalCalendar& calendar);

  // The latest send time of the day at or before `before`.
  static std::optional<core::Date> lastWeeklySlot(core::Date before, core::WeeklySummaryDay day,
                                                  const core::LocalCalendar& calendar);

  // The end of the week a send time reports: the send time itself on Sunday
  // evening, else the start of its day.
  static core::Date weekEnd(core::Date slot, core::WeeklySummaryDay day, const core::LocalCalendar& calendar);
};
OMBRELITH_RECORD(Digest::Content, title, body);

}  // namespace ombrelith::alerts
