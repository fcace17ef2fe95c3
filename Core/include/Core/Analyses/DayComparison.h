#pragma once

// Two days (or two weeks) side by side: the span each side covers, the apps
// whose figure of a metric moved noticeably between them, and the slowdowns
// and alerts of each side's day story.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Core/Analyses/DayEvent.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/DateInterval.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/AppIdentity.h"
#include "Core/Records/HistorySeries.h"
#include "Core/Records/Metric.h"

namespace ombrelith::core {

class LocalCalendar;

// One app's total of one metric on both sides; 0 where it has none.
struct AppShift {
  AppIdentity app;
  Metric metric = Metric::cpu;
  double first = 0;
  double second = 0;

  // The app's id, U+001F, the metric's stored name.
  std::string id() const;

  friend bool operator==(const AppShift&, const AppShift&) = default;
};
OMBRELITH_RECORD(AppShift, app, metric, first, second);

namespace DayComparison {

// The metric's step in its own unit; a change of at least a third of it is
// noticeable. Infinite for metrics whose per-app changes are never listed.
double step(Metric metric);

// The apps (never the system itself) whose total moved by at least a third of
// the metric's step, largest absolute change first, at most `limit` of them.
// A later total of one app on one side replaces the earlier one; the second
// side's identity of an app wins.
std::vector<AppShift> shifts(Metric metric, const std::vector<AppTotal>& first, const std::vector<AppTotal>& second,
                             std::int64_t limit);

// Slowdown events of a day story.
std::int64_t slowdowns(const DayStoryResult& story);
// Alerts of a day story: each alert event stands for its count.
std::int64_t alerts(const DayStoryResult& story);

// The `days` calendar days ending with the day of `ending`, cut back to `now`;
// a span wholly in the future is empty.
DateInterval interval(Date ending, int days, Date now, const LocalCalendar& calendar);

}  // namespace DayComparison

}  // namespace ombrelith::core
