/*
 * Compares the app totals of two periods and keeps the changes big enough to notice, largest
 * first. What counts as noticeable comes from step, so a metric without a step of its own reports
 * no finite change. The other functions reduce a finished day story to counts, or work out a range
 * of whole days that is cut off at the present. Nothing is stored between calls.
 */
#include "Core/Analyses/DayComparison.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <variant>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/LocalCalendar.h"

namespace ombrelith::core {

std::string AppShift::id() const {
  std::string out = app.id;
  out += '\x1f';
  out += toString(metric);
  return out;
}

namespace DayComparison {

double step(Metric metric) {
  switch (metric) {
    case Metric::cpu:
    case Metric::gpu:
      return 3;
    case Metric::memory:
      return 500'000'000;
    case Metric::energy:
      return 200;
    default:
      return std::numeric_limits<double>::infinity();
  }
}

std::vector<AppShift> shifts(Metric metric, const std::vector<AppTotal>& first, const std::vector<AppTotal>& second,
                             std::int64_t limit) {
  if (limit <= 0) return {};
  struct Sides {
    AppIdentity app;
    double first = 0;
    double second = 0;
  };
  // Keyed by app id, so an app found in just one list keeps 0 on the other side. An id repeated
  // within a list leaves its last value, and an identity from the second list replaces the one
  // from the first.
  std::map<std::string, Sides> byID;
  auto take = [&](const std::vector<AppTotal>& totals, bool isFirst) {
    for (const auto& total : totals) {
      if (total.app.kind == AppIdentity::Kind::system) continue;
      Sides& sides = byID[total.app.id];
      sides.app = total.app;
      (isFirst ? sides.first : sides.second) = total.value;
    }
  };
  take(first, true);
  take(second, false);

  // A third of the step. For cpu that is 3 / 3 = 1, so 10 against 10.5 is dropped and 10 against
  // 11 is kept.
  const double noticeable = step(metric) / 3;
  struct Kept {
    double change;
    const Sides* sides;
  };
  // The pointers stay valid because byID is not changed from here on. Equal changes keep the map's
  // id order through the stable sort.
  std::vector<Kept> kept;
  for (const auto& [id, sides] : byID) {
    const double change = std::fabs(sides.second - sides.first);
    // A NaN change fails this comparison and is never kept.
    if (change >= noticeable) kept.push_back({change, &sides});
  }
  std::ranges::stable_sort(kept, [](const Kept& a, const Kept& b) { return a.change > b.change; });

  std::vector<AppShift> out;
  const auto count = static_cast<std::size_t>(std::min<std::int64_t>(limit, static_cast<std::int64_t>(kept.size())));
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Sides& s = *kept[i].sides;
    out.push_back({s.app, metric, s.first, s.second});
  }
  return out;
}

std::int64_t slowdowns(const DayStoryResult& story) {
  return std::ranges::count_if(story.events,
                               [](const DayEvent& e) { return std::holds_alternative<DayEvent::Slowdown>(e.kind); });
}

std::int64_t alerts(const DayStoryResult& story) {
  std::int64_t sum = 0;
  for (const auto& e : story.events) {
    if (const auto* alert = std::get_if<DayEvent::AlertFired>(&e.kind)) {
      // Counts come from stored rows: saturate rather than wrap.
      if (alert->count > 0 && sum > std::numeric_limits<std::int64_t>::max() - alert->count)
        sum = std::numeric_limits<std::int64_t>::max();
      else
        sum += alert->count;
    }
  }
  return sum;
}

DateInterval interval(Date ending, int days, Date now, const LocalCalendar& calendar) {
  const Date endDay = calendar.startOfDay(ending);
  // The last day is included: days = 7 goes back 6 from endDay, and 0 or less is treated as 1.
  const Date start = calendar.addingDays(endDay, -(std::max(days, 1) - 1));
  const Date nextDay = calendar.addingDays(endDay, 1);
  // The end stops at now on an unfinished day but is held at start or later, so a range that lies
  // wholly in the future comes out empty.
  return {start, std::max(start, std::min(now, nextDay))};
}

}  // namespace DayComparison

}  // namespace ombrelith::core
