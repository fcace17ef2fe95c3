#pragma once

// Builds the month or year recap the Looking Back card shows, from what the
// history recorded (time in front, metric series and totals, coding-agent
// usage, notes) and the crash reports. It only gathers and never fails: a
// store view the history lacks, or a read that fails, leaves its figure at
// the empty value (0, an empty list or none) and the load goes on. Reads are
// made one after the other: a year costs one time-in-front read per day and
// per month besides a dozen others.

#include <vector>

#include "Core/Analyses/PeriodRecap.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/DateInterval.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Reports/DayTotal.h"
#include "UI/Shared/History/DayStory.h"

namespace ombrelith::core {
class DailyHistoryStore;
class FocusStore;
}  // namespace ombrelith::core

namespace ombrelith::ui {

struct RecapLoader {
  RecapLoader() = delete;

  static constexpr std::int64_t appLimit = 200;
  static constexpr std::size_t topAppsShown = 5;
  static constexpr std::int64_t busiestDaysShown = 3;
  static constexpr double dayFallback = 86'400;      // a day step the calendar cannot make
  static constexpr double monthFallback = 2'678'400;  // 31 days
  static constexpr std::size_t stepPoints = 20;
  static constexpr double leastStep = 60, stepWithoutGaps = 3'600;

  // The recap of the month or year holding `anchor`, cut at `now`. Blocks:
  // call it off the interface thread. Uses the history store it is given
  // from start to end.
  static core::PeriodRecap load(const DayStorySources& sources, core::PeriodRecap::Span span, core::Date anchor,
                                core::Date now, const core::LocalCalendar& calendar);

  // Time in front per calendar day (or month) of the interval, days without
  // use included, the last one cut at the interval's end; a failed read
  // gives 0 for its day. Without a focus view nothing is read.
  static std::vector<core::DayTotal> dayTotals(core::FocusStore* focus, const core::DateInterval& interval,
                                               const core::LocalCalendar& calendar);
  static std::vector<core::DayTotal> monthTotals(core::FocusStore* focus, const core::DateInterval& interval,
                                                 const core::LocalCalendar& calendar);
  // The slow spells of the interval, with the sampling step read from the
  // first CPU points; 0 without a daily view.
  static std::int64_t slowdownCount(core::DailyHistoryStore* daily, const core::DateInterval& interval);
  // The smallest gap among the first 20 points; 3,600 s with fewer than
  // two, never below 60 s.
  static double samplingStep(const std::vector<core::SeriesPoint>& cpu);
};

}  // namespace ombrelith::ui
