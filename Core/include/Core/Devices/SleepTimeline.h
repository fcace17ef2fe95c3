#pragma once

// The stretches the machine spent asleep inside a window, from its sleep and
// wake events.

#include <optional>
#include <vector>

#include "Core/Devices/PowerEvent.h"
#include "Core/Foundation/Date.h"

namespace ombrelith::core {

struct SleepTimeline {
  SleepTimeline() = delete;

  struct Interval {
    Date start;
    Date end;
    double seconds() const { return (end - start).count(); }
    friend bool operator==(const Interval&, const Interval&) = default;
  };

  // The asleep intervals inside [from, to], in time order and never
  // overlapping, so callers may add up their lengths. A sleep still open
  // after the last event ends at `ongoingUntil`; without it, it adds nothing.
  // Events may come in any order.
  static std::vector<Interval> asleep(const std::vector<PowerEvent>& events, Date from, Date to,
                                      std::optional<Date> ongoingUntil);
};

}  // namespace ombrelith::core
