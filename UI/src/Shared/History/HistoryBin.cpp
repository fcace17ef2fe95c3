/*
 * Groups the points of a series into bars whose edges lie on local clock time, and finds the bar
 * that belongs to an instant. bins shifts each point to local seconds, floors that to a bar index
 * and gathers points while the index stays the same; closedBin then turns the index back into real
 * instants. Both directions need the zone's UTC offset, which LocalClock and ZoneOffsets remember
 * between calls because asking the zone is slow.
 */
#include "UI/Shared/History/HistoryBin.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Core/Foundation/LocalCalendar.h"

namespace ombrelith::ui {

// The remembered offset holds from the instant asked up to the next transition. An earlier instant
// falls outside and asks the zone again, so ascending times cost one query per stretch.
double LocalClock::localSeconds(core::Date at) {
  if (at < validFrom || at >= validUntil) {
    offset = zone->utcOffsetSeconds(at);
    validFrom = at;
    validUntil = zone->nextTransition(at).value_or(core::dateFromReference(kDistantFuture));
  }
  return core::referenceSeconds(at) + offset;
}

namespace {

// The zone's offsets remembered over the stretches they hold for. Binning
// asks for the offset near every bar's edges, and asking the zone each time
// cost more than the rest of the binning together; a stretch runs from the
// instant first asked to the zone's next transition, so a year needs a few.
class ZoneOffsets {
 public:
  explicit ZoneOffsets(const core::LocalCalendar& zone) : zone_(zone) {}

  double at(core::Date date) {
    for (const auto& stretch : stretches_)
      if (date >= stretch.from && date < stretch.until) return stretch.offset;
    // The list is searched from front to back, so it is kept to eight stretches; the one added
    // first goes.
    if (stretches_.size() >= 8) stretches_.erase(stretches_.begin());
    const Stretch stretch{date,
                          zone_.nextTransition(date).value_or(core::dateFromReference(LocalClock::kDistantFuture)),
                          static_cast<double>(zone_.utcOffsetSeconds(date))};
    stretches_.push_back(stretch);
    return stretch.offset;
  }

 private:
  struct Stretch {
    core::Date from;
    core::Date until;
    double offset = 0;
  };
  const core::LocalCalendar& zone_;
  std::vector<Stretch> stretches_;
};

// Finds the instant at which the zone's clock shows the given local time. Each candidate counts
// only if the zone really has that offset then. In a repeated hour both pass and the earlier wins.
// In a skipped hour neither does: if the offset goes from 3600 to 7200 at 01:00 UTC, local 02:30
// falls back to the old offset, 01:30 UTC, which the clock shows as 03:30.
core::Date instantWith(double local, ZoneOffsets& offsets) {
  // Local seconds are read here as if they were UTC. A day is more than any UTC offset, so the two
  // probes lie on either side of a change close to the wanted time.
  const double before = offsets.at(core::dateFromReference(local - core::secondsPerDay));
  const double after = offsets.at(core::dateFromReference(local + core::secondsPerDay));
  std::optional<double> best;
  for (const double candidate : {local - before, local - after}) {
    if (offsets.at(core::dateFromReference(candidate)) != local - candidate) continue;
    if (!best || candidate < *best) best = candidate;
  }
  return core::dateFromReference(best.value_or(local - before));
}

}  // namespace

core::Date LocalClock::instant(double local, const core::LocalCalendar& zone) {
  ZoneOffsets offsets(zone);
  return instantWith(local, offsets);
}

namespace {

struct OpenBin {
  double index = 0;
  int count = 0;
  double sum = 0;
  // Starts below every number, so the first point sets it even when its values are negative.
  double maximum = -std::numeric_limits<double>::infinity();
};

// The end comes from the next index, not from start plus interval, so a local day that loses an
// hour gets 82'800 seconds instead of 86'400. The average divides by count, which is at least one
// because bins opens a bin only for a point.
HistoryBin closedBin(const OpenBin& open, double interval, ZoneOffsets& offsets) {
  HistoryBin bin;
  bin.start = instantWith(open.index * interval, offsets);
  const core::Date next = instantWith((open.index + 1) * interval, offsets);
  const core::Date least = bin.start + std::chrono::seconds(1);
  // Both edges can map to the same instant around a clock change; a bar still lasts at least one
  // second.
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
  // Points already in order are used in place; only a series with a step back in time is copied
  // and sorted. Order matters because a bar closes as soon as the index changes.
  const bool inOrder = std::adjacent_find(points.begin(), points.end(),
                                          [](const auto& a, const auto& b) { return a.at > b.at; }) == points.end();
  if (!inOrder) {
    sorted = points;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
    ordered = &sorted;
  }
  std::vector<HistoryBin> result;
  LocalClock clock(zone);
  ZoneOffsets offsets(zone);
  std::optional<OpenBin> open;
  for (const auto& point : *ordered) {
    // With an interval of 3600, local second 17'200 gives 4.78 and so index 4, the bar from 14'400
    // to 18'000. floor, unlike a cast, also rounds down for times before the reference date.
    const double index = std::floor(clock.localSeconds(point.at) / interval);
    if (open && open->index != index) {
      result.push_back(closedBin(*open, interval, offsets));
      open.reset();
    }
    if (!open) open = OpenBin{index};
    open->count += 1;
    open->sum += point.average;
    // The average takes part too, so a bar's maximum is never below the average of one of its
    // points.
    open->maximum = std::max(std::max(open->maximum, point.maximum), point.average);
  }
  if (open) result.push_back(closedBin(*open, interval, offsets));
  return result;
}

// Bars include their start and not their end, so an instant on a shared edge belongs to the later
// one. An instant in a gap or outside the bars gets the bar with the nearest middle, the first in
// the list on a tie; only an empty list gives nothing.
std::optional<HistoryBin> HistoryBin::bin(core::Date at, const std::vector<HistoryBin>& bins) {
  for (const auto& bin : bins)
    if (bin.start <= at && at < bin.end) return bin;
  if (bins.empty()) return std::nullopt;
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
