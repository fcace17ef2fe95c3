#pragma once

// The whole machine's average and peak power over a range of the recorded
// power-draw series.

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/HistorySeries.h"

namespace ombrelith::core {

struct PowerSummary {
  // A first point later than this after the range's start is reported, in seconds.
  static constexpr double lateStart = 1800;

  double averageMW = 0;       // plain mean of the points' averages
  double peakMW = 0;          // the highest of each point's maximum and average
  std::optional<Date> since;  // the first point used, when over 30 minutes after the range's start

  // Points in time order, in milliwatts. Only points at or after
  // `rangeStart` with an average above 0 count; nothing when none does.
  static std::optional<PowerSummary> read(const std::vector<SeriesPoint>& points, Date rangeStart);

  friend bool operator==(const PowerSummary&, const PowerSummary&) = default;
};
OMBRELITH_RECORD(PowerSummary, averageMW, peakMW, since);

}  // namespace ombrelith::core
