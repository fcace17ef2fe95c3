/*
 * Answers history queries by calculating them on demand, with no recorded rows of its own. Metric
 * curves come from `shape`, with gaps where `isAsleep` says so; app rankings and battery days are
 * passed to `apps_`; time in front is built from one fixed table of app shares; notifications,
 * sensor changes and agent use come from the activity classes. There are two presents: `now_`,
 * fixed at construction, anchors the range curves, daily values, accessories, nights and chargers,
 * while `clock_` is read anew for the start of the record and for last-use times. Loops over a
 * caller's range are capped.
 */
#include "Simulated/SimulatedThirtyDayHistory.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <numbers>
#include <unordered_map>

#include "Simulated/SimulatedActivity.h"
#include "Simulated/SimulatedCatalog.h"
#include "Simulated/SimulatedNames.h"

namespace ombrelith::simulated {

namespace {

using core::Metric;

// Moves by elapsed seconds, which a clock change can set apart from calendar days. The loops that
// walk days therefore step with `addingDays` and use this within a day.
core::Date monthShifted(core::Date date, double seconds) { return date + std::chrono::duration<double>(seconds); }

double monthUnixSeconds(core::Date date) { return core::ReferenceClock::toUnixSeconds(date); }

double monthSecondsBetween(core::Date from, core::Date to) {
  return core::referenceSeconds(to) - core::referenceSeconds(from);
}

// How many steps of `step` seconds from `from` stay before `to`, at most
// `cap`: a range with a non-finite end, or one that would run for years of
// points, is cut rather than walked forever.
std::int64_t monthStepCount(core::Date from, core::Date to, double step, std::int64_t cap) {
  const double span = monthSecondsBetween(from, to);
  // Written as a negated test so that a NaN ends here too, along with empty and reversed ranges.
  if (!(span > 0) || !std::isfinite(span)) return 0;
  // Rounding up counts the point at `from` and a last partial step: 2,000 seconds in steps of 900
  // give three points, at 0, 900 and 1,800.
  const double steps = std::ceil(span / step);
  // The cap is compared as a double before the conversion, because a double too large for the
  // integer type must not be cast.
  return steps >= static_cast<double>(cap) ? cap : static_cast<std::int64_t>(steps);
}

// The longest look-back any day-counted answer walks (ten years); callers ask
// for days to look back, and a count beyond any kept history is cut here.
constexpr std::int64_t monthLongestDays = 3'660;

// Weekdays run from 1 for Sunday to 7 for Saturday, the same order as the factor table below.
bool monthIsWeekend(int weekday) { return weekday == 1 || weekday == 7; }

struct MonthRange {
  double step;
  std::int64_t points;
};

// Step times points must equal the length of the range, for example 900 × 672 = 604,800 seconds
// for seven days. Longer ranges use wider steps to hold the number of points down.
MonthRange monthRangeSteps(core::HistoryRange range) {
  switch (range) {
    case core::HistoryRange::h12:
      return {60, 720};
    case core::HistoryRange::h24:
      return {60, 1'440};
    case core::HistoryRange::d7:
      return {900, 672};
    case core::HistoryRange::d30:
      return {900, 2'880};
    case core::HistoryRange::d90:
      return {3'600, 2'160};
    case core::HistoryRange::y1:
      return {3'600, 8'760};
  }
  // Reached just by a value outside the cases above; zero points make the caller return an empty
  // series.
  return {60, 0};
}

// Weekday factors of time in front, Sunday first.
constexpr std::array<double, 7> monthWeekdayFactors{0.45, 1.05, 1.2, 0.95, 1.35, 0.9, 0.55};

// The daily base for both the per-app times and the overall time, so the two stay in scale.
constexpr double monthFrontSecondsPerDay = 6 * 3'600;

struct ChargerRow {
  std::int64_t ratingWatts;
  std::optional<core::ChargeBand> band;
  double seconds;
  double percentGained;
  double deliveredWattSeconds;
  double peakWatts;
};

// Watt-seconds divided by seconds is the average power and has to stay under the row's peak: the
// low band gives 79,920 / 1,080 = 74 W against 91. The row without a band gains no charge.
constexpr std::array<ChargerRow, 4> monthLaptopCharger{{{96, core::ChargeBand::low, 1'080, 26, 79'920, 91},
                                                        {96, core::ChargeBand::middle, 1'320, 19, 60'720, 70},
                                                        {96, core::ChargeBand::high, 1'680, 8, 35'280, 34},
                                                        {96, std::nullopt, 14'400, 0, 172'800, 28}}};
constexpr std::array<ChargerRow, 4> monthSmallCharger{{{67, core::ChargeBand::low, 1'440, 22, 73'440, 62},
                                                       {67, core::ChargeBand::middle, 1'560, 18, 53'040, 52},
                                                       {67, core::ChargeBand::high, 1'800, 8, 34'200, 30},
                                                       {67, std::nullopt, 10'800, 0, 118'800, 24}}};

core::AppIdentity monthFrontIdentity(const SimulatedNames::App& app) {
  return core::AppIdentity{std::string(app.id), std::string(app.name), std::string(app.id), std::string(app.path),
                           core::AppIdentity::Kind::app};
}

}  // namespace

// The order matters: `frontTimes` takes apps from the top without sorting, so shares must fall,
// and `spans` refers to the first four by position. The shares add up to 0.93, the factor
// `totalTime` uses; change them together.
const std::vector<SimulatedThirtyDayHistory::FrontApp>& SimulatedThirtyDayHistory::frontApps() {
  // Never destroyed: a read still running at exit may walk it.
  static const auto& apps = *new std::vector<FrontApp>{
      {monthFrontIdentity(SimulatedNames::ide), 0.42},
      {monthFrontIdentity(SimulatedNames::browser), 0.24},
      {monthFrontIdentity(SimulatedNames::terminal), 0.14},
      {monthFrontIdentity(SimulatedNames::chat), 0.08},
      {monthFrontIdentity(SimulatedNames::music), 0.05},
  };
  return apps;
}

// Returns the average and the maximum of a metric at Unix time `t`. `index` is the point's place
// in the caller's series and places the bursts; `hour` is the local hour. At t = 0 with index 50,
// e and f are 0.5, g is 0.475 and h is 0.7, so the processor reads 47.5 and 70.
std::pair<double, double> SimulatedThirtyDayHistory::shape(Metric metric, double t, std::int64_t index, int hour) {
  // A daily wave moved into 0 ... 1. It follows UTC, not the local day, and peaks at 06:00 UTC.
  const double e = 0.5 * std::sin(2 * std::numbers::pi * t / 86'400) + 0.5;
  // A ripple of about 2.3 hours whose strength swells and fades over a slower wave, also kept
  // within 0 ... 1.
  const double f = 0.5 * std::cos(t / 4'700) * std::sin(t / 1'300) + 0.5;
  // A burst covers the first 6 of every 97 points, so its length depends on the step: 6 minutes
  // with minute points, an hour and a half with quarter hours.
  const double b = index % 97 < 6 ? 0.3 : 0;  // negative indexes never occur
  // Without a burst this peaks at 0.8; a burst can bring it to 1.1, hence the cut to 1.
  const double g = std::min(b + 0.3 * f + 0.35 * e + 0.15, 1.0);
  // Built on top of g and cut at the same limit, so h is never below g and a maximum never falls
  // under its average.
  const double h = std::min(0.25 * f + g + 0.1, 1.0);
  switch (metric) {
    case Metric::memory:
      return {18'000'000'000 + 8'000'000'000 * e, 19'000'000'000 + 9'000'000'000 * e};
    case Metric::diskRead:
    case Metric::netOut:
      // Squaring makes quiet spells much quieter than busy ones: g = 0.5 gives a quarter of the
      // full rate, 375,000.
      return {1'500'000 * g * g, 1'500'000 * h * h};
    case Metric::diskWrite:
    case Metric::netIn:
      return {4'000'000 * g * g, 4'000'000 * h * h};
    case Metric::cpuTemperature:
      return {48 + 30 * g, 48 + 34 * h};
    case Metric::gpuTemperature:
      return {42 + 30 * g, 42 + 34 * h};
    case Metric::fanSpeed:
      return {1'200 + 3'000 * g * g, 1'300 + 3'500 * h * h};
    case Metric::thermalPressure: {
      const double level = index % 211 < 3 ? 2 : 0;
      return {level, level};
    }
    case Metric::batteryLevel: {
      // Full until 7 o'clock, then 5.5 points down per hour: 72.5 at 12. At 23 the formula gives
      // 12, so the floor of 15 applies.
      const double level = std::max(100 - 5.5 * std::max(hour - 7, 0), 15.0);
      return {level, level};
    }
    case Metric::memoryPressure:
      return {18 + 30 * g, 22 + 45 * h};
    case Metric::swapUsed:
      return {600'000'000 + 2'400'000'000 * e, 800'000'000 + 2'800'000'000 * e};
    case Metric::diskFree: {
      // A straight line losing 1 GB per day: ten days past the reference time, at t =
      // 1,760,864,000, it gives 770 GB. Earlier times lie above 780 GB.
      const double free = 780'000'000'000 - 1'000'000'000 * (t - 1'760'000'000) / 86'400;
      return {free, free};
    }
    case Metric::onBattery: {
      const double on = hour >= 9 && hour <= 16 ? 1 : 0;
      return {on, on};
    }
    case Metric::powerDraw:
      return {6'000 + 22'000 * g, 9'000 + 31'000 * h};
    case Metric::batteryTempCharging:
      return {31 + 6 * f, 34 + 7 * h};
    case Metric::batteryTempInUse:
      return {25 + 9 * g, 27 + 12 * h};
    case Metric::cpu:
    case Metric::energy:
    case Metric::gpu:
    case Metric::energyImpact:
      return {100 * g, 100 * h};
  }
  return {0, 0};
}

// Hours 1 to 6 have no points for any metric. The battery temperature while charging is also left
// out from 9 to 21, which covers the hours `shape` reports as on battery.
bool SimulatedThirtyDayHistory::isAsleep(Metric metric, int hour) {
  if (hour >= 1 && hour <= 6) return true;
  return metric == Metric::batteryTempCharging && hour >= 9 && hour <= 21;
}

SimulatedThirtyDayHistory::SimulatedThirtyDayHistory(std::shared_ptr<SimulatedHistoryStore> apps, core::Date now,
                                                     core::LocalCalendar calendar, const core::WallClock& clock)
    : apps_(std::move(apps)), now_(now), calendar_(std::move(calendar)), clock_(clock) {}

// ---- HistoryStore ---------------------------------------------------------------

std::expected<std::vector<core::SeriesPoint>, core::StoreError> SimulatedThirtyDayHistory::series(
    Metric metric, const std::optional<std::string>&, core::HistoryRange range) {
  const auto [step, points] = monthRangeSteps(range);
  std::vector<core::SeriesPoint> series;
  series.reserve(static_cast<std::size_t>(points));
  // Counting down gives the points oldest first, the last one a full step before `now_`. For seven
  // days they run from 604,800 to 900 seconds back.
  for (std::int64_t k = points; k >= 1; --k) {
    const core::Date at = monthShifted(now_, -step * static_cast<double>(k));
    const int hour = calendar_.parts(at).hour;
    // A sleeping hour leaves a gap, not a zero. The index comes from k and not from the list's
    // size, so the bursts after a gap stay in place.
    if (isAsleep(metric, hour)) continue;
    const auto [average, maximum] = shape(metric, monthUnixSeconds(at), points - k, hour);
    series.push_back({at, average, maximum});
  }
  return series;
}

// Rankings are the shared store's own answers, passed on with their errors; they are not derived
// from `shape`.
std::expected<std::vector<core::AppTotal>, core::StoreError> SimulatedThirtyDayHistory::topApps(
    Metric metric, core::HistoryRange range, std::int64_t limit) {
  return apps_->topApps(metric, range, limit);
}

std::expected<std::vector<core::AppTotal>, core::StoreError> SimulatedThirtyDayHistory::topAppsBefore(
    Metric metric, core::HistoryRange range, std::int64_t limit) {
  return apps_->topAppsBefore(metric, range, limit);
}

std::expected<std::vector<core::BatteryDay>, core::StoreError> SimulatedThirtyDayHistory::batteryDays(
    std::int64_t since) {
  return apps_->batteryDays(since);
}

// ---- DailyHistoryStore ---------------------------------------------------------------

std::expected<std::vector<core::DayValue>, core::StoreError> SimulatedThirtyDayHistory::dailyValues(Metric metric,
                                                                                                    int days) {
  const core::Date today = calendar_.startOfDay(now_);
  // Widened before the subtraction, so the smallest int cannot overflow. 30 days give 29, which
  // with today makes 30 values; zero or a negative count still gives today.
  const std::int64_t oldest = std::clamp<std::int64_t>(std::int64_t{days} - 1, 0, monthLongestDays);
  std::vector<core::DayValue> values;
  values.reserve(static_cast<std::size_t>(oldest + 1));
  for (std::int64_t n = oldest; n >= 0; --n) {
    if (n >= 150 && n <= 156) continue;  // a week without recording
    const core::Date day = calendar_.addingDays(today, -static_cast<int>(n));
    const bool weekend = monthIsWeekend(calendar_.parts(day).weekday);
    // A fixed scatter from the day's distance to today, so repeated calls agree: n = 1 gives 761,
    // n = 2 gives 522.
    const auto spread = static_cast<double>((static_cast<std::uint64_t>(n) * 2'654'435'761ULL) % 1'000);
    // Lies from 0.35 up to just under 1, with a smaller spread at weekends: 761 becomes about 0.84
    // on a weekday and 0.57 at a weekend.
    const double x = spread / 1'000 * 0.65 * (weekend ? 0.45 : 1) + 0.35;
    // 14 hours after midnight, a waking hour, stands for the whole day.
    const core::Date afternoon = monthShifted(day, 50'400);
    const auto [a, b] = shape(metric, monthUnixSeconds(afternoon), n, calendar_.parts(afternoon).hour);
    // The maximum is scaled down less than the average, 0.8 against 0.5 at x = 0.5, so it cannot
    // slip below it.
    values.push_back({day, a * x, b * (0.4 * x + 0.6)});
  }
  return values;
}

std::expected<std::vector<core::SeriesPoint>, core::StoreError> SimulatedThirtyDayHistory::series(
    Metric metric, const std::optional<std::string>&, core::Date from, core::Date to) {
  // Ten years of quarter hours at most.
  const std::int64_t count = monthStepCount(from, to, 900, monthLongestDays * 96);
  std::vector<core::SeriesPoint> series;
  // The index starts at `from`, so the bursts move with the start of the range asked for, while
  // the daily wave stays tied to the time itself.
  for (std::int64_t j = 0; j < count; ++j) {
    const core::Date at = monthShifted(from, 900.0 * static_cast<double>(j));
    const int hour = calendar_.parts(at).hour;
    if (isAsleep(metric, hour)) continue;
    const auto [average, maximum] = shape(metric, monthUnixSeconds(at), j, hour);
    series.push_back({at, average, maximum});
  }
  return series;
}

std::expected<std::vector<core::AppTotal>, core::StoreError> SimulatedThirtyDayHistory::topApps(Metric metric,
                                                                                                core::Date, core::Date,
                                                                                                int limit) {
  // A limit below 1 is answered here and never reaches the store. The dates are unused: the
  // ranking is the 30-day one whatever the range.
  if (limit < 1) return std::vector<core::AppTotal>{};
  return apps_->topApps(metric, core::HistoryRange::d30, limit);
}

// Treats each ranked value as a rate held over the range and adds up the metrics per app: values
// of 2 and 3 over an hour make 18,000. The limit applies to each metric's ranking and again to the
// merged list.
std::expected<std::vector<core::AppTotal>, core::StoreError> SimulatedThirtyDayHistory::appTotals(
    const std::vector<Metric>& metrics, core::Date from, core::Date to, int limit) {
  std::vector<core::AppTotal> totals;
  if (limit < 1) return totals;
  // Negative for a reversed range, which turns positive values negative; the filter below then
  // drops them.
  const double span = monthSecondsBetween(from, to);
  std::unordered_map<std::string, std::size_t> indexByID;
  for (const Metric metric : metrics) {
    auto top = apps_->topApps(metric, core::HistoryRange::d30, limit);
    // One failing metric fails the whole answer, so a caller never gets a partial sum.
    if (!top) return std::unexpected(top.error());
    for (const auto& entry : *top) {
      // The size before the insertion is the position the new entry will take, so the entry has to
      // be appended before the next lookup.
      auto [it, added] = indexByID.try_emplace(entry.app.id, totals.size());
      if (added) totals.push_back({entry.app, 0});
      totals[it->second].value += span * entry.value;
    }
  }
  // Only amounts above 0 count (a NaN fails the test too), so the sort below
  // compares real numbers only.
  std::erase_if(totals, [](const core::AppTotal& t) { return !(t.value > 0); });
  // Equal amounts are ordered by id, so the result does not depend on the order of the metrics'
  // rankings.
  std::ranges::sort(totals, [](const core::AppTotal& a, const core::AppTotal& b) {
    return a.value != b.value ? a.value > b.value : a.app.id < b.app.id;
  });
  totals.resize(std::min(totals.size(), static_cast<std::size_t>(limit)));
  return totals;
}

std::expected<double, core::StoreError> SimulatedThirtyDayHistory::total(const std::vector<Metric>& metrics,
                                                                         core::Date from, core::Date to) {
  auto totals = appTotals(metrics, from, to, 50);
  if (!totals) return std::unexpected(totals.error());
  double sum = 0;
  for (const auto& entry : *totals) sum += entry.value;
  // The extra fifth stands for use beyond the ranked apps, so the total exceeds the sum of the
  // parts: 100 becomes 120.
  return 1.2 * sum;
}

std::expected<std::optional<core::Date>, core::StoreError> SimulatedThirtyDayHistory::firstRecorded() {
  // 30 days before the clock's present, the same distance as `firstFront`.
  return std::optional<core::Date>(monthShifted(clock_.now(), -2'592'000));
}

// ---- Accessories and nights ---------------------------------------------------------------

std::expected<std::vector<core::DeviceBatteryHistory>, core::StoreError> SimulatedThirtyDayHistory::deviceBatteries(
    std::int64_t days) {
  const std::int64_t counted = std::clamp<std::int64_t>(days, 1, monthLongestDays);
  core::DeviceBatteryHistory airPods{"headphones", "WH-1000XM5", core::PeripheralBattery::Kind::airPods, {}};
  core::DeviceBatteryHistory trackpad{"mouse", "MX Master 3S", core::PeripheralBattery::Kind::mouse, {}};
  const core::Date start = monthShifted(now_, -86'400.0 * static_cast<double>(counted));
  // The end is included, so one day gives 25 hourly points and the last falls on `now_`.
  for (std::int64_t k = 0; k <= counted * 24; ++k) {
    const core::Date at = monthShifted(start, 3'600.0 * static_cast<double>(k));
    const double hours = monthUnixSeconds(at) / 3'600;
    // The charge follows Unix hours, so a given moment has the same level however many days are
    // asked for. The headphones lose 2.2 an hour and start again every 40 hours, shortly after
    // reaching 12; the mouse takes 720 hours per cycle.
    airPods.points.push_back({at, std::max(100 - 2.2 * std::fmod(hours, 40), 5.0)});
    trackpad.points.push_back({at, std::max(100 - 0.12 * std::fmod(hours, 720), 5.0)});
  }
  return std::vector<core::DeviceBatteryHistory>{std::move(airPods), std::move(trackpad)};
}

std::expected<std::vector<core::PowerEvent>, core::StoreError> SimulatedThirtyDayHistory::powerEvents(
    std::int64_t days) {
  using Kind = core::PowerEvent::Kind;
  const std::int64_t first = std::clamp<std::int64_t>(days, 1, monthLongestDays);
  const core::Date today = calendar_.startOfDay(now_);
  std::vector<core::PowerEvent> events;
  // Walks from the oldest night to the latest. Night n starts on the day n days before today, and
  // its waking falls on the following day.
  for (std::int64_t n = first; n >= 1; --n) {
    if (n == 3) continue;  // a night without events
    const core::Date day = calendar_.addingDays(today, -static_cast<int>(n));
    const double nd = static_cast<double>(n);
    // The integer division makes the bedtime repeat every five nights in quarter-hour steps from
    // 23:30: n = 4 gives 88,200 seconds, half past midnight, and n = 5 is back at 23:30.
    const core::Date sleep = monthShifted(day, 84'600 + 900 * nd - 4'500 * static_cast<double>(n / 5));
    events.push_back({sleep, Kind::sleep, std::nullopt});
    // Every fourth night has a two-minute waking three hours in, followed by a second sleep, so
    // sleep and wake events still alternate.
    if (n % 4 == 0) {
      events.push_back({monthShifted(sleep, 10'800), Kind::wake, "rtc maintenance"});
      events.push_back({monthShifted(sleep, 10'920), Kind::sleep, std::nullopt});
    }
    // 111,600 seconds is 07:00 on the next day. The integer division repeats the time every three
    // nights: 07:10 for n = 1, 07:20 for n = 2, 07:00 for n = 3.
    const core::Date wake = monthShifted(day, 111'600 + 600 * nd - 1'800 * static_cast<double>(n / 3));
    // The latest night's waking may still lie ahead of `now_`; it is left out then, and the list
    // ends with a sleep.
    if (wake < now_) events.push_back({wake, Kind::wake, "smc.sysState.Wake lid RTP.multi-touch"});
  }
  return events;
}

std::expected<std::vector<core::PowerEvent>, core::StoreError> SimulatedThirtyDayHistory::powerEvents(core::Date from,
                                                                                                      core::Date to) {
  // Only the nights that can reach the range: the base form would ask for a
  // million days.
  const double back = std::ceil(monthSecondsBetween(from, now_) / 86'400) + 2;
  const std::int64_t days = back >= static_cast<double>(monthLongestDays) ? monthLongestDays
                            : back > 1                                    ? static_cast<std::int64_t>(back)
                                                                          : 1;
  auto all = powerEvents(days);
  if (!all) return all;
  // Keeps events from `from` up to but not including `to`, so adjoining ranges do not both count
  // an event.
  std::erase_if(*all, [&](const core::PowerEvent& e) { return !(e.at >= from && e.at < to); });
  return all;
}

// ---- Time in front ------------------------------------------------------------------

std::vector<core::AppTotal> SimulatedThirtyDayHistory::frontTimes(core::Date from, core::Date to,
                                                                  std::int64_t limit) const {
  std::vector<core::AppTotal> totals;
  // A range shorter than a day counts as a full one. The leading app then gets 21,600 × 0.42 =
  // 9,072 seconds.
  const double days = std::max(monthSecondsBetween(from, to) / 86'400, 1.0);  // NaN gives 1
  const auto& apps = frontApps();
  // Cut to the table's length before the loop indexes it; a negative limit gives an empty list.
  const auto count = static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 0, std::ssize(apps)));
  for (std::size_t i = 0; i < count; ++i)
    totals.push_back({apps[i].identity, days * monthFrontSecondsPerDay * apps[i].share});
  return totals;
}

// The earliest moment with time in front. It moves with the clock, and `timeByApp`, `totalTime`
// and `spans` cut their ranges to it.
core::Date SimulatedThirtyDayHistory::firstFront() const { return monthShifted(clock_.now(), -2'592'000); }

std::expected<std::vector<core::AppTotal>, core::StoreError> SimulatedThirtyDayHistory::timeByApp(core::Date from,
                                                                                                  core::Date to,
                                                                                                  std::int64_t limit) {
  // Nothing was in front before the first recorded start.
  const core::Date first = firstFront();
  if (!(to > first)) return std::vector<core::AppTotal>{};
  return frontTimes(std::max(from, first), to, limit);
}

// Splits the range at local midnights, because each weekday has its own factor, and adds the share
// of the day each piece covers. Tuesday from noon to midnight gives 1.2 × 0.5 × 21,600 × 0.93 =
// 12,052.8 seconds.
std::expected<double, core::StoreError> SimulatedThirtyDayHistory::totalTime(core::Date from, core::Date to) {
  double seconds = 0;
  from = std::max(from, firstFront());
  if (!(to > from) || !std::isfinite(monthSecondsBetween(from, to))) return seconds;
  core::Date cursor = from;
  for (std::int64_t dayIndex = 0; cursor < to && dayIndex <= monthLongestDays * 10; ++dayIndex) {
    const core::Date midnight = calendar_.addingDays(calendar_.startOfDay(cursor), 1);
    const core::Date end = std::min(midnight, to);
    const int weekday = calendar_.parts(cursor).weekday;
    // The weekday is checked before it becomes an index, so one outside 1 ... 7 counts as nothing.
    const double factor = weekday >= 1 && weekday <= 7 ? monthWeekdayFactors[static_cast<std::size_t>(weekday - 1)] : 0;
    // 0.93 is the sum of the shares in `frontApps`, which ties this total to the per-app times.
    seconds += factor * (monthSecondsBetween(cursor, end) / 86'400) * monthFrontSecondsPerDay * 0.93;
    if (!(end > cursor)) break;  // a calendar that cannot move on
    cursor = end;
  }
  return seconds;
}

std::expected<std::optional<core::Date>, core::StoreError> SimulatedThirtyDayHistory::firstStart() {
  return std::optional<core::Date>(firstFront());
}

std::expected<std::map<std::string, core::Date>, core::StoreError> SimulatedThirtyDayHistory::lastFrontByApp() {
  const core::Date now = clock_.now();
  return std::map<std::string, core::Date>{{std::string(SimulatedNames::ide.id), monthShifted(now, -600)},
                                           {std::string(SimulatedNames::browser.id), monthShifted(now, -60)},
                                           {"com.docker.docker", monthShifted(now, -604'800)}};
}

// Lays the same eight stretches over each day from 09:00, varying their lengths by weekday, and
// returns those that lie wholly within the range.
std::expected<std::vector<core::FocusStretch>, core::StoreError> SimulatedThirtyDayHistory::spans(core::Date from,
                                                                                                  core::Date to) {
  std::vector<core::FocusStretch> stretches;
  from = std::max(from, firstFront());
  const auto apps = frontTimes(from, to, 4);
  // The pattern below refers to apps 0 to 3, so fewer than four entries would be read past their
  // end.
  if (apps.size() < 4 || !(to > from) || !std::isfinite(monthSecondsBetween(from, to))) return stretches;
  const std::array<std::pair<std::size_t, double>, 8> pattern{
      {{0, 62}, {3, 4}, {0, 38}, {1, 12}, {2, 21}, {3, 2}, {1, 27}, {0, 18}}};
  // Starts at the midnight before `from`, so that the first day's stretches fall at their usual
  // times; the range check below sorts out the early ones.
  core::Date day = calendar_.startOfDay(from);
  for (std::int64_t walked = 0; day < to && walked <= monthLongestDays; ++walked) {
    const int w = calendar_.parts(day).weekday;
    core::Date start = monthShifted(day, 32'400);
    for (int i = 0; i < 8; ++i) {
      const auto [app, minutes] = pattern[static_cast<std::size_t>(i)];
      // The factor runs from 0.7 to 1.1. On a Monday, weekday 2, the first stretch takes 0.9 of 62
      // minutes, or 3,348 seconds.
      const double length = (static_cast<double>((w + i) % 5) * 0.1 + 0.7) * minutes * 60;
      const core::Date end = monthShifted(start, length);
      if (start >= from && end <= to) stretches.push_back({apps[app].app, start, end});
      // Moves on even when the stretch was not kept, so the later ones do not shift with the
      // range. There is a ten-minute break after the third and four seconds between the others.
      start = monthShifted(end, i == 2 ? 600 : 4);
    }
    const core::Date next = calendar_.addingDays(day, 1);
    // Stops if the calendar does not advance, which would otherwise add the same day again until
    // the cap.
    if (!(next > day)) break;
    day = next;
  }
  return stretches;
}

// ---- Hours and chargers ------------------------------------------------------------------

std::expected<std::vector<core::HourSample>, core::StoreError> SimulatedThirtyDayHistory::hourSamples(core::Date from,
                                                                                                      core::Date to) {
  std::vector<core::HourSample> samples;
  const std::int64_t count = monthStepCount(from, to, 3'600, monthLongestDays * 24);
  for (std::int64_t k = 0; k < count; ++k) {
    const core::Date at = monthShifted(from, 3'600.0 * static_cast<double>(k));
    const auto parts = calendar_.parts(at);
    // Hours before 7 are left out as gaps, not reported as zero.
    if (parts.hour < 7) continue;
    const bool weekend = monthIsWeekend(parts.weekday);
    const double base = weekend ? 3 : 8;
    const double peak = weekend ? 10 : 34;
    const double wave = (0.5 * std::sin(monthUnixSeconds(at) / 13'000) + 0.5) * 0.4 + 0.6;
    // A slope that is 1 at 15 o'clock and reaches 0 at 8 and 22; the cut at 0 keeps hours beyond
    // from falling below the base. A weekday at 15 with a full wave gives 8 + 34 = 42.
    const double nearPeak = std::max(0.0, 1 - std::abs(parts.hour - 15) / 7.0);
    samples.push_back({at, base + wave * nearPeak * peak, 50});
  }
  return samples;
}

std::expected<std::vector<core::ChargerUse>, core::StoreError> SimulatedThirtyDayHistory::chargerUses(
    std::int64_t days) {
  std::vector<core::ChargerUse> uses;
  if (days <= 0) return uses;
  // At most 21 days are listed, however many are asked for.
  const std::int64_t counted = std::min<std::int64_t>(days, 21);
  const core::Date today = calendar_.startOfDay(now_);
  // g counts the days back to today, g = 0, so the list runs from oldest to newest. Every third
  // day, today included, takes the small charger's four rows and the others the laptop charger's.
  for (std::int64_t g = counted - 1; g >= 0; --g) {
    const core::Date day = calendar_.addingDays(today, -static_cast<int>(g));
    for (const auto& row : g % 3 == 0 ? monthSmallCharger : monthLaptopCharger)
      uses.push_back({day, row.ratingWatts, core::ChargeCondition{row.band, false, false}, row.seconds,
                      row.percentGained, row.deliveredWattSeconds, row.seconds, row.peakWatts});
  }
  return uses;
}

// ---- Notifications, sensors, battery use, agents ---------------------------------------------

std::expected<std::vector<core::NotificationEvent>, core::StoreError> SimulatedThirtyDayHistory::events(core::Date from,
                                                                                                        core::Date to) {
  return SimulatedActivityHistory::notifications(from, to, calendar_);
}

std::expected<std::optional<core::NotificationHistoryStore::RecordedSpan>, core::StoreError>
SimulatedThirtyDayHistory::recordedSpan() {
  // Uses the live clock and not `now_`, so the span's basis moves on while the object exists.
  return std::optional<RecordedSpan>(SimulatedActivityHistory::notificationSpan(clock_.now()));
}

std::expected<std::vector<core::SensorChange>, core::StoreError> SimulatedThirtyDayHistory::changes(core::Date from,
                                                                                                    core::Date to) {
  return SimulatedActivityHistory::sensorChanges(from, to, calendar_);
}

std::expected<std::optional<core::SensorChange>, core::StoreError> SimulatedThirtyDayHistory::latest() {
  return SimulatedActivityHistory::latestSensorChange(clock_.now(), calendar_);
}

std::expected<core::BatteryUse, core::StoreError> SimulatedThirtyDayHistory::batteryUse(core::Date from, core::Date to,
                                                                                        std::int64_t limit) {
  core::BatteryUse use;
  use.apps = frontTimes(from, to, limit);
  double sum = 0;
  // The sum needs its own pass before the values are overwritten. It covers just the apps left
  // after the limit, so their shares add up to 1: with a limit of 2 they are about 0.64 and 0.36.
  for (const auto& app : use.apps) sum += app.value;
  for (auto& app : use.apps) app.value = sum > 0 ? app.value / sum : 0;
  const double days = std::max(monthSecondsBetween(from, to) / 86'400, 1.0);
  // Scales by the day with the same one-day minimum as `frontTimes`. Two days give 39,600 seconds
  // and 122 %, so the drain may pass 100.
  use.onBatterySeconds = days * 5.5 * 3'600;
  use.drainedPercent = days * 61;
  return use;
}

std::expected<std::optional<core::Date>, core::StoreError> SimulatedThirtyDayHistory::onBatterySince(core::Date at) {
  // Two hours and twenty minutes before whatever moment is asked about, so the time on battery
  // looks the same at every `at`.
  return std::optional<core::Date>(monthShifted(at, -8'400));
}

std::expected<std::vector<core::AgentUsage>, core::StoreError> SimulatedThirtyDayHistory::agentUsage(core::Date from,
                                                                                                     core::Date to) {
  return SimulatedAgentHistory::usage(from, to, calendar_);
}

// ---- Sleep blockers ----------------------------------------------------------------------------

std::vector<core::SleepBlocker> SimulatedSleepBlockers::blockers() {
  // Uses the same identity as the music entry in `frontApps`, so both refer to one app. The start
  // is set from the clock on each call, so the blocker is half an hour old whenever it is read.
  const core::AppIdentity music = monthFrontIdentity(SimulatedNames::music);
  return {core::SleepBlocker{"music", 501, music, "Playing audio", core::SleepBlocker::Keeps::system,
                             monthShifted(clock_.now(), -1'800)}};
}

}  // namespace ombrelith::simulated
