/*
 * Gathers the figures of one period's recap from the history store. load() works out the period
 * and the one before it, then asks the single history object for its different views; a view it
 * does not offer leaves the figures that depend on it at zero, empty or unset. Totals per day and
 * per month come from one stepping loop, and slow spells are counted from three metric series over
 * the same interval. The functions share no state beyond their arguments.
 */
#include "UI/Shared/Recaps/RecapLoader.h"

#include <algorithm>
#include <memory>

#include "Core/Analyses/HistoryNote.h"
#include "Core/Developer/AgentHistoryStore.h"
#include "Core/Devices/CrashReport.h"
#include "Core/Devices/TimeInFront.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Records/Stores.h"
#include "Core/Slowdown/SlowSpell.h"
#include "UI/Shared/History/WindowTotals.h"

namespace ombrelith::ui {

namespace {

// The result shares ownership with the history pointer. It is null when the store does not
// implement the view or when history itself is null, so each use has to test it.
template <class View>
std::shared_ptr<View> recapView(const std::shared_ptr<core::HistoryStore>& history) {
  return std::dynamic_pointer_cast<View>(history);
}

// The totals of each step from the interval's start to its end; a step the
// calendar cannot make moves by the fallback seconds.
template <class Step>
std::vector<core::DayTotal> recapTotals(core::FocusStore* focus, const core::DateInterval& interval, Step step,
                                        double fallback) {
  std::vector<core::DayTotal> totals;
  if (!focus) return totals;
  for (core::Date cursor = interval.start; cursor < interval.end;) {
    core::Date next = step(cursor);
    // Without strict progress the cursor would stand still and the loop would never end.
    if (!(next > cursor)) next = core::dateFromReference(core::referenceSeconds(cursor) + fallback);
    // The last step is cut at the interval's end: a month step from 1 March in an interval ending
    // on 15 March adds up only those two weeks.
    const core::Date stop = std::min(next, interval.end);
    const auto seconds = focus->totalTime(cursor, stop);
    // A read without a value still takes its place as zero, so the list keeps one entry per step.
    totals.push_back({cursor, seconds ? *seconds : 0.0});
    cursor = next;
  }
  return totals;
}

}  // namespace

std::vector<core::DayTotal> RecapLoader::dayTotals(core::FocusStore* focus, const core::DateInterval& interval,
                                                   const core::LocalCalendar& calendar) {
  return recapTotals(focus, interval, [&](core::Date at) { return calendar.addingDays(at, 1); }, dayFallback);
}

std::vector<core::DayTotal> RecapLoader::monthTotals(core::FocusStore* focus, const core::DateInterval& interval,
                                                     const core::LocalCalendar& calendar) {
  return recapTotals(focus, interval, [&](core::Date at) { return calendar.addingMonths(at, 1); }, monthFallback);
}

// Estimates the sampling spacing as the smallest gap among the first stepPoints points, since a
// missed sample only widens a gap. Points at 0, 60, 180 and 240 seconds give gaps of 60, 120 and
// 60, hence 60 unless leastStep is larger. The points must be in time order, or a negative gap
// would win.
double RecapLoader::samplingStep(const std::vector<core::SeriesPoint>& cpu) {
  const std::size_t count = std::min(cpu.size(), stepPoints);
  std::optional<double> smallest;
  for (std::size_t i = 1; i < count; ++i) {
    const double gap = core::referenceSeconds(cpu[i].at) - core::referenceSeconds(cpu[i - 1].at);
    if (!smallest || gap < *smallest) smallest = gap;
  }
  // Fewer than two points leave no gap, so stepWithoutGaps stands in. The floor also covers two
  // points with the same time.
  return std::max(leastStep, smallest.value_or(stepWithoutGaps));
}

std::int64_t RecapLoader::slowdownCount(core::DailyHistoryStore* daily, const core::DateInterval& interval) {
  if (!daily) return 0;
  const auto series = [&](core::Metric metric) {
    // A failed read becomes an empty series, so the search still runs on the other metrics.
    auto points = daily->series(metric, std::nullopt, interval.start, interval.end);
    return points ? std::move(*points) : std::vector<core::SeriesPoint>{};
  };
  const auto cpu = series(core::Metric::cpu);
  const auto pressure = series(core::Metric::memoryPressure);
  const auto thermal = series(core::Metric::thermalPressure);
  return static_cast<std::int64_t>(core::SlowSpells::find(cpu, pressure, thermal, samplingStep(cpu)).size());
}

core::PeriodRecap RecapLoader::load(const DayStorySources& sources, core::PeriodRecap::Span span, core::Date anchor,
                                    core::Date now, const core::LocalCalendar& calendar) {
  core::PeriodRecap recap;
  recap.span = span;
  recap.interval = core::LookingBack::interval(span, anchor, now, calendar);
  const auto previous = core::LookingBack::previous(span, recap.interval, calendar);
  const auto& interval = recap.interval;

  const auto history = sources.history;
  const auto focus = recapView<core::FocusStore>(history);
  const auto daily = recapView<core::DailyHistoryStore>(history);
  const auto agents = recapView<core::AgentHistoryStore>(history);
  const auto notes = recapView<core::NoteStore>(history);

  // Stays empty without a focus store or after a failed read; the recap then has neither a
  // comparison nor a recordingSince.
  std::optional<core::Date> first;
  if (focus)
    if (auto read = focus->firstStart()) first = *read;
  // Figures of the period before are read only when recording already ran
  // when it began.
  const bool hasPrevious = first && *first <= previous.start;

  auto window = WindowTotals::load(history, interval.start, interval.end, {.apps = appLimit, .bytes = true});
  recap.activeSeconds = window.activeSeconds.value_or(0);
  recap.dataBytes = window.networkBytes;
  recap.writtenBytes = window.writtenBytes;
  const auto& apps = window.inFront;
  // Recording begun on 10 June gives July no comparison, as June began before it; August gets one
  // with July.
  if (hasPrevious) {
    const auto before = WindowTotals::load(history, previous.start, previous.end, {.apps = appLimit});
    recap.previousActiveSeconds = before.activeSeconds;
    // Both lists were read with the same app limit, so neither period brings a longer list to the
    // comparison.
    auto cameAndWent = core::LookingBack::cameAndWent(apps, before.inFront);
    recap.came = std::move(cameAndWent.came);
    recap.went = std::move(cameAndWent.went);
  }
  const auto days = dayTotals(focus.get(), interval, calendar);
  // Months are added up only for a year; for other spans the list is empty and busiestMonth stays
  // unset.
  const auto months = span == core::PeriodRecap::Span::year ? monthTotals(focus.get(), interval, calendar)
                                                            : std::vector<core::DayTotal>{};
  {
    std::vector<core::AgentUsage> rows;
    if (agents)
      if (auto read = agents->agentUsage(interval.start, interval.end)) rows = std::move(*read);
    const auto time = core::LookingBack::agents(rows);
    recap.agentSeconds = time.seconds;
    recap.topAgentProject = time.project;
  }
  if (span == core::PeriodRecap::Span::month) {
    std::int64_t count = 0;
    if (sources.crashReports) {
      const auto lookup = sources.versions ? CrashFilter::lazy(sources.versions) : CrashFilter::VersionLookup{};
      // reports() takes only a start, so the interval's end has to be applied here.
      for (const auto& crash :
           CrashFilter::forInstalledVersions(sources.crashReports->reports(interval.start), lookup))
        if (crash.at >= interval.start && crash.at <= interval.end) ++count;
    }
    recap.crashes = count;
  }
  if (notes)
    if (auto read = notes->notes(interval.start, interval.end)) recap.notes = static_cast<std::int64_t>(read->size());

  recap.busiestDays = core::LookingBack::busiest(days, busiestDaysShown);
  if (const auto busiest = core::LookingBack::busiest(months, 1); !busiest.empty()) recap.busiestMonth = busiest.front();
  // A list shorter than topAppsShown is copied whole; an iterator past its end would be undefined
  // behaviour.
  recap.topApps.assign(apps.begin(), apps.begin() + static_cast<std::ptrdiff_t>(std::min(apps.size(), topAppsShown)));
  recap.slowdowns = slowdownCount(daily.get(), interval);
  // Set only when recording began after the interval did: for an interval from 1 June, recording
  // from 10 June gives 10 June, and recording from May leaves it unset.
  if (first && *first > interval.start) recap.recordingSince = first;
  return recap;
}

}  // namespace ombrelith::ui
