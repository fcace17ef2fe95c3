/*
 * Gathers one usage report from several history sources into a single value. Window totals come
 * first, then the daily series and app rankings, sleep, battery, alerts and crashes, and each
 * section writes its own fields of the report. The sections share one window, from start to now,
 * derived from the period. Wider abilities of the history store are found by casting, so a store
 * that lacks one leaves the matching fields at their defaults and the rest still fill in.
 */
#include "UI/Shared/Day/UsageReportLoader.h"

#include <algorithm>
#include <chrono>

#include "Core/Devices/PowerEventStore.h"
#include "Core/Devices/TimeInFront.h"
#include "Core/Records/BatteryHistory.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Records/Stores.h"
#include "Core/Reports/WeeklyReport.h"
#include "Core/Rules/AlertRule.h"
#include "Core/Rules/AlertState.h"
#include "UI/Shared/History/HistoryStripModel.h"
#include "UI/Shared/History/WindowTotals.h"

namespace ombrelith::ui {

namespace {

// Null when history is null or when its object does not also implement View, so callers test the
// result. A non-null result shares ownership with history.
template <class View>
std::shared_ptr<View> viewOf(const std::shared_ptr<core::HistoryStore>& history) {
  return std::dynamic_pointer_cast<View>(history);
}

// Unweighted: every point counts the same, so averages of 10, 20 and 60 give 30. No points give no
// value, which keeps "nothing recorded" apart from a real 0.
std::optional<double> meanOfAverages(const std::vector<core::SeriesPoint>& points) {
  if (points.empty()) return std::nullopt;
  double sum = 0;
  for (const auto& point : points) sum += point.average;
  return sum / static_cast<double>(points.size());
}

std::optional<double> largestMaximum(const std::vector<core::SeriesPoint>& points) {
  if (points.empty()) return std::nullopt;
  double largest = points.front().maximum;
  for (const auto& point : points) largest = std::max(largest, point.maximum);
  return largest;
}

}  // namespace

core::UsageReport UsageReportLoader::load(const DayStorySources& sources, core::UsageReport::Period period,
                                          std::optional<std::string> mac, core::Date now,
                                          const core::LocalCalendar& calendar) {
  using core::Metric;
  const std::int64_t days = core::UsageReport::days(period);
  // Days are fixed spans of 86'400 seconds, so a clock change inside the window moves the local
  // hour at which it starts.
  const auto span = std::chrono::seconds(days * 86'400);
  const core::Date start = now - span;
  core::UsageReport report;
  report.period = period;
  report.start = start;
  report.end = now;
  report.mac = std::move(mac);

  const auto history = sources.history;
  const auto daily = viewOf<core::DailyHistoryStore>(history);

  auto window = WindowTotals::load(
      history, start, now, {.apps = static_cast<std::int64_t>(core::UsageReport::listLength), .bytes = true});
  report.activeSeconds = window.activeSeconds.value_or(0);
  // The comparison window has the same length and ends where this one starts. It stays optional,
  // so a missing earlier period is not reported as 0 seconds.
  report.previousActiveSeconds = WindowTotals::load(history, start - (now - start), start, {}).activeSeconds;
  report.inFront = std::move(window.inFront);
  report.writtenBytes = window.writtenBytes;
  report.networkBytes = window.networkBytes;
  if (daily) {
    // A failed read becomes an empty list, which the two helpers above turn into no value.
    const auto series = [&](Metric metric) {
      auto points = daily->series(metric, std::nullopt, start, now);
      return points ? std::move(*points) : std::vector<core::SeriesPoint>{};
    };
    const auto cpu = series(Metric::cpu);
    report.averageCPU = meanOfAverages(cpu);
    report.peakCPU = largestMaximum(cpu);
    // The app ranking covers just the 3'600 seconds of the busiest hour. If that read fails, the
    // peak is still reported, with an empty app list.
    if (const auto hour = core::UsageReport::busiestHour(cpu, calendar)) {
      auto apps = daily->topApps(Metric::cpu, hour->start, hour->start + std::chrono::seconds(3'600), peakApps);
      report.peak = core::UsageReport::Peak{hour->start, hour->average,
                                            apps ? std::move(*apps) : std::vector<core::AppTotal>{}};
    }
    if (auto values = daily->dailyValues(Metric::cpu, static_cast<int>(days))) {
      // The live store may answer one day more, its first one partial: the
      // report keeps the period's most recent days only.
      auto& list = *values;
      // Days are dropped from the front: with 8 values for a 7-day period, the first goes and the
      // last 7 stay.
      if (list.size() > static_cast<std::size_t>(days))
        list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(days));
      report.dailyCPU = std::move(list);
    }
    report.averageMemoryPressure = meanOfAverages(series(Metric::memoryPressure));
    report.peakSwapBytes = largestMaximum(series(Metric::swapUsed));
    const auto list = static_cast<int>(core::UsageReport::listLength);
    if (auto apps = daily->topApps(Metric::cpu, start, now, list)) report.byCPU = std::move(*apps);
    if (auto apps = daily->topApps(Metric::memory, start, now, list)) report.byMemory = std::move(*apps);
    // The shares are worked out over as many as energyCandidates apps and cut to listLength
    // afterwards. Cutting first would hand percentShares a smaller set to divide by.
    if (auto apps = daily->topApps(Metric::energyImpact, start, now, static_cast<int>(energyCandidates))) {
      auto shares = percentShares(*apps);
      if (shares.size() > core::UsageReport::listLength) shares.resize(core::UsageReport::listLength);
      report.byEnergy = std::move(shares);
    }
  }
  {
    std::vector<core::PowerEvent> events;
    // One day more than the period is requested, while averageSleep still gets the exact start and
    // end. Without a power store it runs on an empty list.
    if (auto power = viewOf<core::PowerEventStore>(history))
      if (auto found = power->powerEvents(days + 1)) events = std::move(*found);
    report.averageSleepSeconds = core::WeeklyReport::averageSleep(events, start, now, calendar);
  }
  if (sources.hasBattery)
    if (auto battery = viewOf<core::BatteryHistoryStore>(history)) {
      auto found = battery->batteryDays(days);
      const auto list = found ? std::move(*found) : std::vector<core::BatteryDay>{};
      // Walks back from the end of the list and stops at the first day that has a capacity,
      // passing over days without one.
      for (auto day = list.rbegin(); day != list.rend(); ++day)
        if (day->maxCapacityPercent) {
          report.batteryHealthPercent = day->maxCapacityPercent;
          break;
        }
      double minutes = 0;
      for (const auto& day : list) minutes += day.minutesOnBattery;
      report.onBatterySeconds = minutes * 60;
    }
  if (sources.alertLog)
    if (auto alerts = sources.alertLog->recentAlerts(alertLimit)) {
      std::vector<std::string> titles;
      // The log is queried by alertLimit and not by dates, so the window is applied here. An alert
      // fired exactly at start or at now counts.
      for (const auto& alert : *alerts)
        if (alert.firedAt >= start && alert.firedAt <= now) titles.push_back(core::title(alert.rule));
      report.alerts = core::UsageReport::counts(titles);
    }
  if (sources.crashReports) {
    // Without a version source the filter gets an empty lookup.
    const auto lookup = sources.versions ? sources.versions() : CrashFilter::VersionLookup{};
    std::vector<std::string> names;
    for (const auto& crash : CrashFilter::forInstalledVersions(sources.crashReports->reports(start), lookup))
      names.push_back(crash.appName);
    report.crashes = core::UsageReport::counts(names);
  }
  return report;
}

}  // namespace ombrelith::ui
