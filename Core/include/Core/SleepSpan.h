#pragma once

// One stretch of sleep: from going to sleep to the wake that ended it, with
// the battery it used.

#include <functional>
#include <optional>

#include "Core/Date.h"
#include "Core/Hashing.h"
#include "Core/JsonFwd.h"
#include "Core/PowerEvent.h"

namespace ombrelith::core {

struct SleepSpan {
  Date start;  // when the machine went to sleep; identifies the span
  Date end;    // when it woke: the time of `wake`
  PowerEvent wake;
  // Battery charge lost during the sleep in percentage points (0 to 100);
  // absent when no readings pair up or the battery gained charge.
  std::optional<double> batteryUsed;

  friend bool operator==(const SleepSpan&, const SleepSpan&) = default;
};

OMBRELITH_JSON_CODING(SleepSpan);

}  // namespace ombrelith::core

template <>
struct std::hash<ombrelith::core::SleepSpan> {
  std::size_t operator()(const ombrelith::core::SleepSpan& s) const {
    return ombrelith::core::hashFields(s.start, s.end, s.wake, s.batteryUsed);
  }
};
