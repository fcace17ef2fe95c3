#pragma once

// Pairs sleeps with the wakes that ended them and reads how much battery each
// sleep used from the recorded battery levels.

#include <vector>

#include "Core/Devices/PowerEvent.h"
#include "Core/Devices/SleepSpan.h"
#include "Core/Records/HistorySeries.h"

namespace ombrelith::core {

struct SleepDrain {
  SleepDrain() = delete;

  // How far before a sleep and after a wake a battery reading may lie and
  // still count, in seconds.
  static constexpr double readingWindow = 960;
  // A rise of more than this across a sleep means the machine charged.
  static constexpr double chargedAbove = 0.5;

  // The sleeps of at least `minimum` seconds, newest first. Events in any
  // order (equal times keep their order); a later sleep replaces an open
  // one, and a sleep still open at the end yields nothing. Levels in time
  // order, in percent: the battery used is the latest reading at or before
  // the sleep minus the earliest at or after the wake, each within the
  // reading window; absent without both or when the level rose by more
  // than half a point.
  static std::vector<SleepSpan> spans(const std::vector<PowerEvent>& events, const std::vector<SeriesPoint>& levels,
                                      double minimum);
};

}  // namespace ombrelith::core
