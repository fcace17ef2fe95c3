#pragma once

// Summaries of recorded battery series: the charges in a level series, the
// points used and charged over it, and the battery's own temperature while
// charging and while in use.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/HistorySeries.h"

namespace ombrelith::core {

struct ChargeSessions {
  ChargeSessions() = delete;

  // Points a rise must gain to count as a charge.
  static constexpr double minimumRise = 10;
  // A drop of more than this below the rise's peak ends the rise.
  static constexpr double endingDrop = 1;

  // The charges in a level series (each point's average, in time order).
  static std::int64_t count(const std::vector<SeriesPoint>& levels);
};

struct BatteryFlow {
  BatteryFlow() = delete;

  // Changes smaller than this gather until they reach it.
  static constexpr double step = 1;

  struct Totals {
    double used = 0;     // percentage points
    double charged = 0;  // percentage points
    friend bool operator==(const Totals&, const Totals&) = default;
  };

  // Points used and charged over a level series in time order.
  static Totals totals(const std::vector<SeriesPoint>& levels);
};

struct BatteryTemperatureSummary {
  // A start later than this after the range's start is reported, in seconds.
  static constexpr double lateStart = 1800;

  struct Side {
    double average = 0;  // °C, the plain mean of the points
    double peak = 0;     // °C
    friend bool operator==(const Side&, const Side&) = default;
  };

  std::optional<Side> charging;  // absent without points in the range
  std::optional<Side> inUse;     // on battery, or plugged in and not charging
  std::optional<Date> since;     // the earliest point, when it lies over 30 minutes after the range start

  // Nothing when neither series has a point at or after `rangeStart`.
  static std::optional<BatteryTemperatureSummary> read(const std::vector<SeriesPoint>& charging,
                                                       const std::vector<SeriesPoint>& inUse, Date rangeStart);

  friend bool operator==(const BatteryTemperatureSummary&, const BatteryTemperatureSummary&) = default;
};
OMBRELITH_RECORD(BatteryTemperatureSummary::Side, average, peak);
OMBRELITH_RECORD(BatteryTemperatureSummary, charging, inUse, since);

}  // namespace ombrelith::core
