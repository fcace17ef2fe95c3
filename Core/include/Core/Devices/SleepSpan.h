#pragma once

// One stretch of sleep: from going to sleep to the wake that ended it, with
// the battery it used.

#include <functional>
#include <optional>

#include "Core/Devices/PowerEvent.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct SleepSpan {
  Date start;  // when the machine went to sleep; identifies the span
  Date end;    // when it woke: the time of `wake`
  PowerEvent wake;
  // Battery charge lost during the sleep in percentage points (0 to 100);
  // absent when no readings pair up or the battery gained charge.
  std::optional<double> batteryUsed;

  // What makes a drain heavy: a sleep this long or longer, in seconds, that
  // used at least this many points, at least this many an hour.
  static constexpr double heavyFromSeconds = 7200;
  static constexpr double heavyFromPoints = 3;
  static constexpr double heavyFromPointsPerHour = 1;

  double lengthSeconds() const { return referenceSeconds(end) - referenceSeconds(start); }
  double hours() const { return lengthSeconds() / 3600; }

  // Battery points used per hour asleep; absent without `batteryUsed` or
  // for a span not longer than 0.
  std::optional<double> drainPerHour() const {
    const double h = hours();
    if (!batteryUsed || !(h > 0)) return std::nullopt;
    return *batteryUsed / h;
  }

  bool isHeavyDrain() const {
    const auto perHour = drainPerHour();
    return perHour && lengthSeconds() >= heavyFromSeconds && *batteryUsed >= heavyFromPoints &&
           *perHour >= heavyFromPointsPerHour;
  }

  friend bool operator==(const SleepSpan&, const SleepSpan&) = default;
};
OMBRELITH_RECORD(SleepSpan, start, end, wake, batteryUsed);

OMBRELITH_JSON_CODING(SleepSpan);

}  // namespace ombrelith::core
