/*
 * Decides which alerts to raise for apps from their recorded activity, and returns them with the
 * state to keep for next time. The outer evaluate wraps plain histories as ActivitySeries; the
 * inner one goes through the apps and rules, applies exemptions and cooldowns, measures the window
 * and puts the result into words. There are two forms of measure: one uses the series' bounds and
 * counts to dismiss hopeless windows cheaply, the other scans the points, and both must give the
 * same answer. Nothing is stored here: the caller's state is copied, changed and handed back, and
 * has to be passed in again at the next evaluation.
 */
#include "Alerts/AlertEngine.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Alerts/Numbers.h"
#include "AlertsText.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/UUID.h"

namespace ombrelith::alerts {

namespace {

// A sampling pause (sleep, a stopped pipeline) counts at most this much
// towards a window's coverage.
constexpr double engineLongestCountedGap = 30;
constexpr double engineMemoryEarlySpan = 300;   // the baseline's and the still-rising check's span
constexpr double engineLevelLifetime = 86'400;  // a growing-memory level is forgotten after a quiet day

// Signed: positive when a is the later date.
double engineSeconds(core::Date a, core::Date b) { return core::referenceSeconds(a) - core::referenceSeconds(b); }

// The average of read(value) over [begin, end) when it reaches the threshold
// and four fifths of the values do; read in place, so judging a window
// copies nothing.
template <class Iterator, class Read>
std::optional<double> engineSustained(Iterator begin, Iterator end, double threshold, Read read) {
  // Without this an empty range would divide zero by zero below.
  if (begin == end) return std::nullopt;
  double sum = 0;
  std::size_t count = 0, reaching = 0;
  for (auto it = begin; it != end; ++it) {
    const double value = read(*it);
    sum += value;
    ++count;
    if (value >= threshold) ++reaching;
  }
  const double average = sum / static_cast<double>(count);
  // The negated comparison also turns away a NaN average, which a single NaN value is enough to
  // cause.
  if (!(average >= threshold)) return std::nullopt;
  // With a threshold of 10, the values 50, 0, 0, 0, 0 average exactly 10, but one of five reaches
  // it where four are needed, so a single burst isn't taken as sustained.
  if (!(static_cast<double>(reaching) >= 0.8 * static_cast<double>(count))) return std::nullopt;
  return average;
}

}  // namespace

// Returns the half-open index range [lo, hi) of the points from now - window up to and including
// now, or nothing when they cover too little of the window. Both ends are found by binary search,
// so the points must be in ascending time order.
std::optional<std::pair<std::size_t, std::size_t>> AlertEngine::windowPoints(
    const std::vector<core::AppActivityPoint>& points, core::Date now, double window) {
  if (!(window > 0) || points.empty()) return std::nullopt;
  const double nowSeconds = core::referenceSeconds(now);
  const auto lo = static_cast<std::size_t>(
      std::partition_point(points.begin(), points.end(),
                           [&](const auto& point) { return core::referenceSeconds(point.at) < nowSeconds - window; }) -
      points.begin());
  const auto hi = static_cast<std::size_t>(
      std::partition_point(points.begin(), points.end(),
                           [&](const auto& point) { return !(core::referenceSeconds(point.at) > nowSeconds); }) -
      points.begin());
  if (lo >= hi) return std::nullopt;
  // The oldest point has to lie in the first tenth of the window: for 300 seconds, at least 270
  // seconds back. An app seen for just four minutes isn't judged over five.
  if (!(core::referenceSeconds(points[lo].at) <= nowSeconds - 0.9 * window)) return std::nullopt;
  // The first point stands for its own bucket.
  double covered = 5;
  // Each later point adds the gap before it, cut to 30 seconds. In a 300-second window sampled
  // every 5 seconds from 295 seconds back, one 60-second gap leaves 5 + 47 * 5 + 30 = 270, which
  // passes; a 65-second gap leaves 265, which doesn't.
  for (std::size_t i = lo + 1; i < hi; ++i)
    covered += std::min(engineSeconds(points[i].at, points[i - 1].at), engineLongestCountedGap);
  // The 0.001 absorbs floating-point rounding, so that coverage of exactly nine tenths isn't lost.
  if (!(covered >= 0.9 * window - 0.001)) return std::nullopt;
  return std::pair{lo, hi};
}

std::optional<double> AlertEngine::sustainedAverage(std::span<const double> values, double threshold) {
  return engineSustained(values.begin(), values.end(), threshold, [](double value) { return value; });
}

// Measures growth from the median of the slice's first five minutes to its last point. The slice
// has to be in time order, since the early scan stops at the first point past that span.
std::optional<AlertEngine::MemoryReading> AlertEngine::memoryGrowth(std::span<const core::AppActivityPoint> slice,
                                                                    double threshold, core::Date now) {
  if (slice.empty()) return std::nullopt;
  const double firstAt = core::referenceSeconds(slice.front().at);
  std::vector<std::uint64_t> early;
  for (const auto& point : slice) {
    if (!(core::referenceSeconds(point.at) < firstAt + engineMemoryEarlySpan)) break;
    early.push_back(point.memoryBytes);
  }
  // The first point always counts, even when its time is not a number.
  if (early.empty()) early.push_back(slice.front().memoryBytes);
  std::sort(early.begin(), early.end());
  // For an even count this is the upper of the two middle values: 100, 110, 120 and 900 give 120,
  // so one early spike hardly moves the baseline.
  const double baseline = static_cast<double>(early[early.size() / 2]);
  const auto current = slice.back().memoryBytes;
  const double growth = static_cast<double>(current) - baseline;
  if (!(growth >= threshold)) return std::nullopt;

  // Growth that has levelled off gives no reading: the point nearest to five minutes ago must hold
  // less memory than the last one.
  const double target = core::referenceSeconds(now) - engineMemoryEarlySpan;
  const core::AppActivityPoint* reference = &slice.front();
  double closest = std::abs(core::referenceSeconds(reference->at) - target);
  for (const auto& point : slice) {
    const double distance = std::abs(core::referenceSeconds(point.at) - target);
    // Strict, so the earliest of equally near points is kept. engineSeriesGrowth has to make the
    // same choice to agree with this scan.
    if (distance < closest) {
      closest = distance;
      reference = &point;
    }
  }
  if (reference->memoryBytes >= current) return std::nullopt;
  return MemoryReading{growth, current};
}

// These two rules use the four-fifths test. A series can answer it from its counts, provided they
// were made against the thresholds the rules use.
ActivitySeries::Thresholds AlertEngine::countedThresholds(const core::AlertSettings& settings) {
  return {settings.settings(core::AlertRule::heavyDisk).threshold,
          settings.settings(core::AlertRule::heavyNetwork).threshold};
}

namespace {

// Growth against the median of the window's first five minutes, as the plain
// memoryGrowth measures it, over an ordered series: the early points are
// found by binary search, their median without a copy of the window, and the
// point nearest five minutes ago by binary search, as the first of the
// nearest ones the plain scan keeps.
std::optional<AlertEngine::MemoryReading> engineSeriesGrowth(const ActivitySeries& series, std::size_t lo,
                                                             std::size_t hi, double threshold, double nowSeconds) {
  // Needs lo < hi and a finite nowSeconds - 300; measure checks both before it calls.
  const auto times = series.times();
  const auto at = [&](std::size_t i) { return times.begin() + static_cast<std::ptrdiff_t>(i); };
  const double firstAt = times[lo];
  const std::size_t earlyEnd = static_cast<std::size_t>(
      std::partition_point(at(lo), at(hi), [&](double t) { return t < firstAt + engineMemoryEarlySpan; }) -
      times.begin());
  const std::uint64_t current = series.memory(hi - 1);
  double baseline = static_cast<double>(series.memory(lo));
  if (earlyEnd > lo) {
    // The median is at least the least early value: a window whose growth
    // from that falls short needs no median.
    std::uint64_t least = series.memory(lo);
    for (std::size_t i = lo + 1; i < earlyEnd; ++i) least = std::min(least, series.memory(i));
    // With a threshold of 500, a current value of 1200 and a least early value of 800, growth
    // can't exceed 400, whatever the median is.
    if (static_cast<double>(current) - static_cast<double>(least) < threshold) return std::nullopt;
    const std::size_t count = earlyEnd - lo;
    // Five minutes at one point every 5 seconds are about 60 values, which fit here without an
    // allocation; a denser series spills into the vector.
    std::array<std::uint64_t, 128> inPlace;
    std::vector<std::uint64_t> spilled;
    std::uint64_t* early = inPlace.data();
    if (count > inPlace.size()) {
      spilled.resize(count);
      early = spilled.data();
    }
    for (std::size_t i = 0; i < count; ++i) early[i] = series.memory(lo + i);
    // Puts the same element at count / 2 as the full sort in memoryGrowth does, which keeps both
    // baselines equal.
    std::nth_element(early, early + count / 2, early + count);
    baseline = static_cast<double>(early[count / 2]);
  }
  const double growth = static_cast<double>(current) - baseline;
  if (!(growth >= threshold)) return std::nullopt;

  // Distances |t - target| fall, then rise, along rising times.
  const double target = nowSeconds - engineMemoryEarlySpan;
  // split is the first point at or after the target, or hi when there is none.
  const std::size_t split = static_cast<std::size_t>(
      std::partition_point(at(lo), at(hi), [&](double t) { return t - target < 0; }) - times.begin());
  std::size_t reference = split;
  if (split > lo) {
    const double before = times[split - 1] - target;
    // The later neighbour wins when it is strictly nearer. On a tie, or with no later point, the
    // search goes back to the first point with the earlier neighbour's time. With a target of 100
    // and times 90, 90, 110, split is 2, before is -10 and index 0 is chosen, as in the plain
    // scan.
    if (!(split < hi && std::abs(times[split] - target) < std::abs(before)))
      reference = static_cast<std::size_t>(
          std::partition_point(at(lo), at(split), [&](double t) { return t - target < before; }) - times.begin());
  }
  if (series.memory(reference) >= current) return std::nullopt;
  return AlertEngine::MemoryReading{growth, current};
}

}  // namespace

// Bounds on coverage and sums, and exact counts, serve to rule a reading out; a window they leave
// open goes to the plain measure, so a reported average comes from the points themselves. Memory
// growth is the exception and is computed straight from the series.
std::optional<AlertEngine::Reading> AlertEngine::measure(core::AlertRule rule, const core::RuleSettings& settings,
                                                         const ActivitySeries& series, core::Date now) {
  // The binary searches below need times in order.
  if (!series.ordered()) return measure(rule, settings, series.points(), now);
  const double window = core::toSeconds(settings.window);
  if (!(window > 0) || series.empty()) return std::nullopt;
  const double nowSeconds = core::referenceSeconds(now);
  // The same searches as windowPoints.
  const auto times = series.times();
  const auto lo = static_cast<std::size_t>(
      std::partition_point(times.begin(), times.end(), [&](double t) { return t < nowSeconds - window; }) -
      times.begin());
  const auto hi = static_cast<std::size_t>(
      std::partition_point(times.begin(), times.end(), [&](double t) { return !(t > nowSeconds); }) - times.begin());
  if (lo >= hi) return std::nullopt;
  if (!(times[lo] <= nowSeconds - 0.9 * window)) return std::nullopt;
  // A window that may hold is measured point by point: windowPoints over
  // just its points finds the same window, so the answer is the plain one.
  const auto plainly = [&] { return measure(rule, settings, series.points(lo, hi), now); };
  // Has to match the coverage test in windowPoints, or the two forms of measure could disagree.
  const double needed = 0.9 * window - 0.001;
  // The 5 is the first point's own bucket. If even the upper bound falls short there is no
  // reading; if the lower bound suffices, coverage is settled; if the need lies between them, the
  // points decide.
  const auto [coveredAtLeast, coveredAtMost] = series.gapBounds(lo + 1, hi, 5);
  if (coveredAtMost < needed) return std::nullopt;
  if (!(coveredAtLeast >= needed)) return plainly();

  const double count = static_cast<double>(hi - lo);
  const double threshold = settings.threshold;
  // The plain average is the rounded quotient of a sum at most the upper
  // bound, and rounding keeps order: below the threshold there, below it plainly.
  const auto averageFallsShort = [&](ActivitySeries::Figure figure) {
    // Without bounds nothing is ruled out, and the plain measure decides.
    const auto sum = series.sumBounds(figure, lo, hi);
    return sum && sum->second / count < threshold;
  };
  const auto countedThreshold = [&](ActivitySeries::Figure figure) {
    return figure == ActivitySeries::Figure::disk ? series.thresholds().disk : series.thresholds().network;
  };
  // Fewer than four fifths of the readings reach the threshold: the same test as the plain one, on exact counts.
  const auto notSustained = [&](ActivitySeries::Figure figure) {
    // The counts were made against the series' own threshold, so they say nothing about a rule
    // that uses another one.
    if (!(countedThreshold(figure) == threshold)) return false;
    return !(static_cast<double>(series.reaching(figure, lo, hi)) >= 0.8 * count);
  };
  const auto ruledOut = [&](ActivitySeries::Figure figure) {
    return notSustained(figure) || averageFallsShort(figure);
  };

  switch (rule) {
    case core::AlertRule::highCPU:
      // CPU has no four-fifths test, so its average alone can rule it out.
      if (averageFallsShort(ActivitySeries::Figure::cpu)) return std::nullopt;
      return plainly();
    case core::AlertRule::growingMemory:
      // The search for the nearest point needs a finite target.
      if (!std::isfinite(nowSeconds - engineMemoryEarlySpan)) return plainly();
      if (auto growth = engineSeriesGrowth(series, lo, hi, threshold, nowSeconds)) return *growth;
      return std::nullopt;
    case core::AlertRule::heavyDisk:
      if (ruledOut(ActivitySeries::Figure::disk)) return std::nullopt;
      return plainly();
    case core::AlertRule::heavyNetwork:
      // One direction is enough to fire, so both have to be ruled out.
      if (ruledOut(ActivitySeries::Figure::netIn) && ruledOut(ActivitySeries::Figure::netOut)) return std::nullopt;
      return plainly();
    default:
      return std::nullopt;
  }
}

// The reference form: windowPoints picks the range, then the rule judges just those points. A rule
// without a case here gives no reading.
std::optional<AlertEngine::Reading> AlertEngine::measure(core::AlertRule rule, const core::RuleSettings& settings,
                                                         const std::vector<core::AppActivityPoint>& points,
                                                         core::Date now) {
  const auto range = windowPoints(points, now, core::toSeconds(settings.window));
  if (!range) return std::nullopt;
  const auto begin = points.begin() + static_cast<std::ptrdiff_t>(range->first);
  const auto end = points.begin() + static_cast<std::ptrdiff_t>(range->second);
  switch (rule) {
    case core::AlertRule::highCPU: {
      // A plain average, with no share of values that must reach the threshold, so a short peak
      // can carry the window: for a threshold of 80, the values 200, 20 and 20 average 80 and
      // count.
      double sum = 0;
      for (auto it = begin; it != end; ++it) sum += it->cpuPercent;
      const double average = sum / static_cast<double>(range->second - range->first);
      if (!(average >= settings.threshold)) return std::nullopt;
      return CPUReading{average};
    }
    case core::AlertRule::growingMemory: {
      const std::span<const core::AppActivityPoint> slice(points.data() + range->first, range->second - range->first);
      if (auto growth = memoryGrowth(slice, settings.threshold, now)) return *growth;
      return std::nullopt;
    }
    case core::AlertRule::heavyDisk: {
      const auto average =
          engineSustained(begin, end, settings.threshold, [](const auto& p) { return p.diskWriteBPS; });
      if (!average) return std::nullopt;
      return DiskReading{*average};
    }
    case core::AlertRule::heavyNetwork: {
      // The directions are judged apart and not added up: 6 down and 6 up don't reach a threshold
      // of 10. A missing rate counts as 0 and pulls the average towards it.
      const auto download =
          engineSustained(begin, end, settings.threshold, [](const auto& p) { return p.netInBPS.value_or(0); });
      const auto upload =
          engineSustained(begin, end, settings.threshold, [](const auto& p) { return p.netOutBPS.value_or(0); });
      if (!download && !upload) return std::nullopt;
      // When both are sustained the larger is reported, and download on a tie.
      if (download && (!upload || *download >= *upload)) return NetworkReading{Direction::download, *download};
      return NetworkReading{Direction::upload, *upload};
    }
    default:
      return std::nullopt;
  }
}

// Builds a series for each history, then hands over to the other evaluate. The AppActivity entries
// point into histories and series, so both must stay in place until it returns.
AlertEvaluation AlertEngine::evaluate(const std::vector<core::AppActivityHistory>& histories,
                                      const core::AlertSettings& settings, const core::AlertState& state,
                                      const core::AlertContext& context) {
  const auto thresholds = countedThresholds(settings);
  std::vector<ActivitySeries> series;
  series.reserve(histories.size());
  for (const auto& history : histories) series.emplace_back(history.points, thresholds);
  std::vector<AppActivity> apps;
  apps.reserve(histories.size());
  // Pointers are taken once series is complete, so no later insertion can move what they point to.
  for (std::size_t i = 0; i < histories.size(); ++i) apps.push_back({&histories[i].app, &series[i]});
  return evaluate(apps, settings, state, context);
}

AlertEvaluation AlertEngine::evaluate(std::span<const AppActivity> apps, const core::AlertSettings& settings,
                                      const core::AlertState& state, const core::AlertContext& context) {
  // The state starts as a copy of the caller's, so the early returns below hand it back unchanged.
  AlertEvaluation result{{}, state};
  // Quiet hours skip the evaluation rather than queue alerts for later. No cooldown starts either,
  // so a condition that still holds afterwards can fire then.
  if (settings.quietHours && settings.quietHours->contains(context.now, context.calendar)) return result;
  if (apps.empty()) return result;
  const double cooldown = core::toSeconds(settings.cooldown);
  const double now = core::referenceSeconds(context.now);
  auto& lastFired = result.state.lastFired;
  auto& levels = result.state.levelAtLastAlert;

  for (const auto& activity : apps) {
    const auto& app = *activity.app;
    const auto& series = *activity.series;
    if (app.kind == core::AppIdentity::Kind::system) continue;
    if (settings.mutedAppIDs.contains(app.id)) continue;
    if (settings.exemptsFrontmostApp && context.frontmostAppID == app.id) continue;

    for (const auto rule : core::appRules) {
      const auto ruleSettings = settings.settings(rule);
      if (!ruleSettings.isEnabled) continue;
      const core::AlertKey key{app.id, rule};

      if (rule == core::AlertRule::growingMemory) {
        // The level is the app's memory at its last alert of this rule. It is dropped before the
        // cooldown check, so that a fall during the cooldown is noticed too.
        if (auto level = levels.find(key); level != levels.end()) {
          const auto fired = lastFired.find(key);
          const bool stale =
              fired == lastFired.end() || now - core::referenceSeconds(fired->second) > engineLevelLifetime;
          // With a level of 3 GB and a threshold of 1 GB, a latest value of 2 GB or less counts as
          // fallen back, and the next climb is judged without the old level.
          const bool fellBack = !series.empty() && static_cast<double>(series.memory(series.size() - 1)) <=
                                                       level->second - ruleSettings.threshold;
          if (stale || fellBack) levels.erase(level);
        }
      }

      if (auto fired = lastFired.find(key); fired != lastFired.end()) {
        // With a cooldown of 3600 seconds and an alert at second 1000, the rule is skipped before
        // second 4600 and measured again from then on.
        const double firedAt = core::referenceSeconds(fired->second);
        // A time after now means the clock went back: it holds nothing back.
        if (firedAt <= now && firedAt + cooldown > now) continue;
      }

      const auto reading = measure(rule, ruleSettings, series, context.now);
      if (!reading) continue;

      // Stays 0 for the other rules, which don't use it.
      std::uint64_t current = 0;
      if (const auto* memory = std::get_if<MemoryReading>(&*reading)) {
        current = memory->current;
        const double c = static_cast<double>(current);
        // A repeat needs another full threshold on top of the last level: after an alert at 3 GB
        // with a threshold of 1 GB, the next one needs at least 4 GB.
        if (auto level = levels.find(key); level != levels.end() && ruleSettings.threshold + level->second > c)
          continue;
        // Memory below the app's usual peak raises no alert, and an app without a known peak isn't
        // held back. Skipping here leaves lastFired alone, so the next evaluation measures the
        // rule again.
        if (auto usual = context.usualPeakMemory.find(app.id);
            usual != context.usualPeakMemory.end() && usual->second > c)
          continue;
      }

      auto [title, body] = texts(*reading, app, ruleSettings.window);
      result.alerts.push_back(
          core::Alert{core::UUID::random(), rule, app, context.now, std::move(title), std::move(body)});
      // Starts the cooldown for this app and rule; the app's other rules keep their own.
      lastFired[key] = context.now;
      if (rule == core::AlertRule::growingMemory) levels[key] = static_cast<double>(current);
    }
  }
  return result;
}

// ---- Texts ---------------------------------------------------------------------

std::optional<std::int64_t> AlertEngine::span(core::Duration window) {
  // An empty result stands for 60 minutes, which the texts word as an hour. A window of 20 seconds
  // rounds to 0 and is given as 1 minute, while two hours stay 120 minutes.
  const std::int64_t minutes = roundedCount(core::toSeconds(window) / 60);
  if (minutes == 60) return std::nullopt;
  return minutes <= 0 ? 1 : minutes;
}

std::string AlertEngine::averagedBody(const std::string& figure, core::Duration window) {
  // The count is passed twice: first to choose between singular and plural, then to fill the
  // placeholder.
  if (const auto minutes = span(window))
    return alertsPlural("Averaged %@ for %lld minute.", "Averaged %@ for %lld minutes.", *minutes, figure, *minutes);
  return alertsText("Averaged %@ for an hour.", figure);
}

// The arguments follow the placeholders in order: growth, minutes, current memory.
std::string AlertEngine::memoryBody(double growth, std::uint64_t current, core::Duration window) {
  const auto grew = core::Formatters::memory(growth);
  const auto now = core::Formatters::memory(current);
  if (const auto minutes = span(window))
    return alertsPlural("Up %@ in %lld minute, now %@.", "Up %@ in %lld minutes, now %@.", *minutes, grew, *minutes,
                        now);
  return alertsText("Up %@ in an hour, now %@.", grew, now);
}

// Direction and span give four cases, each with a full sentence of its own.
std::string AlertEngine::networkBody(double rate, bool upload, core::Duration window) {
  const auto figure = core::Formatters::rate(rate);
  const auto minutes = span(window);
  if (upload)
    return minutes ? alertsPlural("Uploading %@ for %lld minute.", "Uploading %@ for %lld minutes.", *minutes, figure,
                                  *minutes)
                   : alertsText("Uploading %@ for an hour.", figure);
  return minutes ? alertsPlural("Downloading %@ for %lld minute.", "Downloading %@ for %lld minutes.", *minutes, figure,
                                *minutes)
                 : alertsText("Downloading %@ for an hour.", figure);
}

std::pair<std::string, std::string> AlertEngine::texts(const Reading& reading, const core::AppIdentity& app,
                                                       core::Duration window) {
  // std::visit needs a match for each alternative of Reading, so a new kind of reading has to be
  // worded here too. The visitor refers to app without copying it and doesn't outlive this call.
  struct {
    const core::AppIdentity& app;
    core::Duration window;
    std::pair<std::string, std::string> operator()(const CPUReading& r) const {
      return {alertsText("%@ is using a lot of CPU", app.name),
              averagedBody(core::Formatters::percent(r.average, 0), window)};
    }
    std::pair<std::string, std::string> operator()(const MemoryReading& r) const {
      return {alertsText("%@'s memory keeps climbing", app.name), memoryBody(r.growth, r.current, window)};
    }
    std::pair<std::string, std::string> operator()(const DiskReading& r) const {
      return {alertsText("%@ is writing a lot to disk", app.name),
              averagedBody(core::Formatters::rate(r.average), window)};
    }
    std::pair<std::string, std::string> operator()(const NetworkReading& r) const {
      return {alertsText("%@ is using a lot of network", app.name),
              networkBody(r.average, r.direction == Direction::upload, window)};
    }
  } pick{app, window};
  return std::visit(pick, reading);
}

}  // namespace ombrelith::alerts
