/*
 * Groups time-stamped points into bins cut at multiples of an interval in local wall-clock time,
 * and finds the bin that fits an instant. Points are walked in time order; the floor of local
 * seconds over the interval names a point's bin, and a change of that index closes the open one. A
 * closed bin has its local edges turned back into real instants.
 */
#include "UI/Pages/History/HistoryBin.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Core/Foundation/LocalCalendar.h"

namespace ombrelith::ui {

// The offset is looked up again when the instant leaves the cached span, so a walk in time order
// costs one lookup per zone transition.
double LocalClock::localSeconds(core::Date at) {
  if (at < validFrom || at >= validUntil) {
    offset = zone->utcOffsetSeconds(at);
    validFrom = at;
    validUntil = zone->nextTransition(at).value_or(core::dateFromReference(kDistantFuture));
  }
  return core::referenceSeconds(at) + offset;
}

// Tries the offsets in force a day to either side and keeps those the zone really uses at the
// result. In a repeated hour both fit and the earlier wins. In a skipped hour neither fits: 02:30
// with +1 h before the change becomes 01:30 UTC.
core::Date LocalClock::instant(double local, const core::LocalCalendar& zone) {
  const double before = zone.utcOffsetSeconds(core::dateFromReference(local - core::secondsPerDay));
  const double after = zone.utcOffsetSeconds(core::dateFromReference(local + core::secondsPerDay));
  std::optional<double> best;
  for (const double candidate : {local - before, local - after}) {
    if (zone.utcOffsetSeconds(core::dateFromReference(candidate)) != local - candidate) continue;
    if (!best || candidate < *best) best = candidate;
  }
  return core::dateFromReference(best.value_or(local - before));
}

namespace {

struct OpenBin {
  double index = 0;
  int count = 0;
  double sum = 0;
  double maximum = -std::numeric_limits<double>::infinity();
};

HistoryBin closedBin(const OpenBin& open, double interval, const core::LocalCalendar& zone) {
  HistoryBin bin;
  bin.start = LocalClock::instant(open.index * interval, zone);
  const core::Date next = LocalClock::instant((open.index + 1) * interval, zone);
  // Keeps the end at least a second after the start.
  const core::Date least = bin.start + std::chrono::seconds(1);
  bin.end = least >= next ? least : next;
  bin.average = open.sum / open.count;
  bin.maximum = open.maximum;
  return bin;
}

}  // namespace

std::vector<HistoryBin> HistoryBin::bins(const std::vector<core::SeriesPoint>& points, const core::LocalCalendar& zone,
                                         double interval) {
  // Written as a negation so that a NaN interval is refused too.
  if (!(interval > 0) || points.empty()) return {};
  const std::vector<core::SeriesPoint>* ordered = &points;
  std::vector<core::SeriesPoint> sorted;
  const bool inOrder = std::adjacent_find(points.begin(), points.end(),
                                          [](const auto& a, const auto& b) { return a.at > b.at; }) == points.end();
  if (!inOrder) {
    sorted = points;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
    ordered = &sorted;
  }
  std::vector<HistoryBin> result;
  LocalClock clock(zone);
  std::optional<OpenBin> open;
  for (const auto& point : *ordered) {
    const double index = std::floor(clock.localSeconds(point.at) / interval);
    if (open && open->index != index) {
      result.push_back(closedBin(*open, interval, zone));
      open.reset();
    }
    if (!open) open = OpenBin{index};
    open->count += 1;
    open->sum += point.average;
    // The average takes part, so the maximum can't fall below it.
    open->maximum = std::max(std::max(open->maximum, point.maximum), point.average);
  }
  if (open) result.push_back(closedBin(*open, interval, zone));
  return result;
}

std::optional<HistoryBin> HistoryBin::bin(core::Date at, const std::vector<HistoryBin>& bins) {
  for (const auto& bin : bins)
    if (bin.start <= at && at < bin.end) return bin;
  if (bins.empty()) return std::nullopt;
  // Between bins, the one with the nearest middle answers.
  const HistoryBin* best = nullptr;
  double bestDistance = 0;
  for (const auto& bin : bins) {
    const double distance = std::abs(core::referenceSeconds(at) - core::referenceSeconds(bin.middle()));
    if (!best || distance < bestDistance) {
      best = &bin;
      bestDistance = distance;
    }
  }
  return *best;
}

}  // namespace ombrelith::ui
