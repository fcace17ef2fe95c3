/*
 * Pairs sleep events with the event that ended them and works out how much battery each sleep
 * used. Events may come in any order, but the battery levels must be oldest first, because the
 * searches rely on it.
 */
#include "Core/Devices/SleepDrain.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace ombrelith::core {

namespace {

std::optional<double> batteryUsed(const std::vector<SeriesPoint>& levels, Date sleep, Date wake) {
  const double s = referenceSeconds(sleep);
  const double w = referenceSeconds(wake);
  const SeriesPoint* before = nullptr;
  // Backwards finds the last reading at or before sleep, while the forward loop below finds the
  // first at or after wake.
  for (auto p = levels.rbegin(); p != levels.rend(); ++p) {
    const double at = referenceSeconds(p->at);
    if (at >= s - SleepDrain::readingWindow && at <= s) {
      before = &*p;
      break;
    }
  }
  const SeriesPoint* after = nullptr;
  for (const auto& p : levels) {
    const double at = referenceSeconds(p.at);
    if (at >= w && at <= w + SleepDrain::readingWindow) {
      after = &p;
      break;
    }
  }
  if (!before || !after) return std::nullopt;
  // A rise beyond chargedAbove means it charged, so no use can be given; a smaller rise counts as
  // 0. From 80 to 74 is 6.
  if (after->average > before->average + SleepDrain::chargedAbove) return std::nullopt;
  return std::max(before->average - after->average, 0.0);
}

}  // namespace

std::vector<SleepSpan> SleepDrain::spans(const std::vector<PowerEvent>& events, const std::vector<SeriesPoint>& levels,
                                         double minimum) {
  std::vector<const PowerEvent*> sorted;
  sorted.reserve(events.size());
  for (const auto& e : events) sorted.push_back(&e);
  // A time that is not a number sorts last, so the comparison stays ordered.
  const auto key = [](const PowerEvent* e) {
    const double s = referenceSeconds(e->at);
    return std::isnan(s) ? HUGE_VAL : s;
  };
  std::stable_sort(sorted.begin(), sorted.end(), [&](const auto* a, const auto* b) { return key(a) < key(b); });

  std::vector<SleepSpan> spans;
  std::optional<Date> open;
  for (const PowerEvent* e : sorted) {
    // A second sleep without a wake between replaces the first.
    if (e->kind == PowerEvent::Kind::sleep) {
      open = e->at;
      continue;
    }
    if (open && referenceSeconds(e->at) - referenceSeconds(*open) >= minimum)
      spans.push_back(SleepSpan{*open, e->at, *e, batteryUsed(levels, *open, e->at)});
    // Cleared even when the span was too short, so a second wake cannot reuse the same sleep.
    open.reset();
  }
  std::reverse(spans.begin(), spans.end());
  return spans;
}

}  // namespace ombrelith::core
