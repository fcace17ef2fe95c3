/*
 * Turns power events into the intervals spent asleep within a range, oldest first. Each sleep is
 * closed by the next event that is not a sleep, and the last one may be closed by ongoingUntil.
 */
#include "Core/Devices/SleepTimeline.h"

#include <algorithm>
#include <cmath>

namespace ombrelith::core {

std::vector<SleepTimeline::Interval> SleepTimeline::asleep(const std::vector<PowerEvent>& events, Date from, Date to,
                                                           std::optional<Date> ongoingUntil) {
  // An event without a usable time cannot be placed on the timeline.
  std::vector<PowerEvent> ordered;
  ordered.reserve(events.size());
  for (const auto& e : events)
    if (!std::isnan(referenceSeconds(e.at))) ordered.push_back(e);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const PowerEvent& a, const PowerEvent& b) { return a.at < b.at; });

  std::vector<Interval> out;
  auto append = [&](Date sleepStart, Date sleepEnd) {
    // Asleep from 23:00 to 07:00 with from at midnight gives 00:00 to 07:00; a sleep wholly
    // outside the range is left with no length and is dropped.
    const Date start = std::max(from, sleepStart);
    const Date end = std::min(to, sleepEnd);
    if (end > start) out.push_back({start, end});
  };

  std::optional<Date> openSleep;
  for (const auto& event : ordered) {
    if (event.kind == PowerEvent::Kind::sleep) {
      openSleep = event.at;  // a later sleep replaces one that no wake closed
    } else {
      if (openSleep && event.at > *openSleep) append(*openSleep, event.at);
      openSleep.reset();
    }
  }
  // Without ongoingUntil, a sleep that no wake closed is left out.
  if (openSleep && ongoingUntil && !std::isnan(referenceSeconds(*ongoingUntil))) append(*openSleep, *ongoingUntil);
  return out;
}

}  // namespace ombrelith::core
