/*
 * Decides when a record is worth writing and when the widget should reload too, and averages
 * samples minute by minute. Once the minimum write interval has passed, a record goes out if it
 * differs enough, if the last write is old, or if an earlier write still awaits its reload.
 * decide() changes no state, so recordWrite() must follow each successful write, or later
 * decisions compare against an outdated record.
 */
#include "Readouts/WidgetThrottle.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ReadoutsNumbers.h"

namespace ombrelith::readouts {

namespace {

// A difference that is not a number (NaN on either side) never counts.
bool movedAtLeast(double from, double to, double points) { return std::fabs(to - from) >= points; }

double secondsBetween(core::Date from, core::Date to) {
  return core::referenceSeconds(to) - core::referenceSeconds(from);
}

// Order counts: the same names in a different order are a change, while the apps' own figures are
// not compared.
bool sameTopAppNames(const WidgetSnapshot& a, const WidgetSnapshot& b) {
  return std::equal(a.topApps.begin(), a.topApps.end(), b.topApps.begin(), b.topApps.end(),
                    [](const auto& x, const auto& y) { return x.name == y.name; });
}

}  // namespace

bool WidgetPublishPolicy::changedMeaningfully(const WidgetSnapshot& old, const WidgetSnapshot& candidate) const {
  if (movedAtLeast(old.cpuPercent, candidate.cpuPercent, cpuPoints)) return true;
  if (movedAtLeast(old.memoryUsedPercent(), candidate.memoryUsedPercent(), memoryPoints)) return true;
  if (old.memoryPressure != candidate.memoryPressure) return true;
  if (!old.battery && !candidate.battery) {
    // A missing GPU figure counts as 0, so one that appears at 3 percent is a change only if
    // cpuPoints is 3 or less.
    if (movedAtLeast(old.gpuPercent.value_or(0), candidate.gpuPercent.value_or(0), cpuPoints)) return true;
  } else if (!old.battery || !candidate.battery) {
    return true;
  } else {
    // The widget shows the battery in place of the GPU figure, so the GPU
    // figure is not compared here.
    const auto& was = *old.battery;
    const auto& now = *candidate.battery;
    if (movedAtLeast(was.percent, now.percent, batteryPoints) || was.isCharging != now.isCharging ||
        was.onAC != now.onAC)
      return true;
  }
  return !sameTopAppNames(old, candidate);
}

bool WidgetThrottle::isDue(core::Date now) const {
  return !lastWriteAt_ || secondsBetween(*lastWriteAt_, now) >= policy_.minimumWriteInterval;
}

WidgetThrottle::Decision WidgetThrottle::decide(const WidgetSnapshot& candidate, core::Date now) const {
  if (!isDue(now)) return Decision::skip;
  const bool meaningful = !lastWritten_ || policy_.changedMeaningfully(*lastWritten_, candidate);
  const bool heartbeatDue = !lastWriteAt_ || secondsBetween(*lastWriteAt_, now) >= policy_.heartbeat;
  const bool reloadAllowed = !lastReloadAt_ || secondsBetween(*lastReloadAt_, now) >= policy_.minimumReloadInterval;
  // True when the last write was not followed by a reload. Suppose reloads need 15 minutes: after
  // a reload at minute 0 and a plain write at minute 5, minute 15 brings a reload even if nothing
  // moved, provided a write is due.
  const bool pending = lastWriteAt_ && (!lastReloadAt_ || *lastWriteAt_ > *lastReloadAt_);
  if (reloadAllowed && (meaningful || heartbeatDue || pending)) return Decision::writeAndReload;
  if (!reloadAllowed && (meaningful || heartbeatDue)) return Decision::write;
  return Decision::skip;
}

void WidgetThrottle::recordWrite(const WidgetSnapshot& written, core::Date now, bool reloaded) {
  lastWritten_ = written;
  lastWriteAt_ = now;
  if (reloaded) lastReloadAt_ = now;
}

MinuteMeans::MinuteMeans(std::int64_t capacity) : capacity_(std::max<std::int64_t>(capacity, 1)) {}

// A minute's mean is stored only when a sample from a different minute arrives. Samples of 10 and
// 20 followed by 60 in the next minute store 15 and start a new sum at 60.
void MinuteMeans::add(double value, core::Date at) {
  // Minute numbers far beyond any real date are clamped rather than
  // overflowing; NaN dates count as minute 0.
  constexpr double limit = 1e15;
  const double minutes = (core::referenceSeconds(at) + core::ReferenceClock::unixOffset) / 60;
  const std::int64_t m = clampedWhole(minutes, static_cast<std::int64_t>(-limit), static_cast<std::int64_t>(limit));
  if (minute_ && m != *minute_ && samples_ > 0) {
    points_.push_back(sum_ / static_cast<double>(samples_));
    if (points_.size() > static_cast<std::size_t>(capacity_)) points_.erase(points_.begin(), points_.end() - capacity_);
    sum_ = 0;
    samples_ = 0;
  }
  minute_ = m;
  sum_ += value;
  samples_ += 1;
}

// The unfinished minute counts toward the capacity: with a capacity of 3 and three stored means,
// the oldest is dropped from the copy, while points_ keeps it.
std::vector<double> MinuteMeans::withCurrent() const {
  std::vector<double> out = points_;
  if (samples_ == 0) return out;
  out.push_back(sum_ / static_cast<double>(samples_));
  if (out.size() > static_cast<std::size_t>(capacity_)) out.erase(out.begin(), out.end() - capacity_);
  return out;
}

}  // namespace ombrelith::readouts
