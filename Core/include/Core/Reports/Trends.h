#pragma once

// Apps whose figure grew markedly between two periods, and the battery-drain
// trend.

#include <functional>

#include "Core/Foundation/Record.h"
#include "Core/Records/AppIdentity.h"

namespace ombrelith::core {

struct Trends {
  Trends() = delete;

  // What the checkup asks of memory growth: half as much again, and at
  // least 500,000,000 bytes more.
  static constexpr double memoryRatio = 1.5;
  static constexpr double memoryIncrease = 500'000'000;

  // An app whose figure grew.
  struct Growth {
    AppIdentity app;    // as in the current period
    double before = 0;  // its figure in the earlier period
    double now = 0;     // its figure in the current period
    friend bool operator==(const Growth&, const Growth&) = default;
  };

  // Drain rates in percentage points an hour: now at least 1.25 times
  // before and at least one point more, with some drain before.
  static bool drainsFaster(double now, double before) {
    return before > 0 && now >= 1.25 * before && now - before >= 1;
  }
};
OMBRELITH_RECORD(Trends::Growth, app, before, now);

}  // namespace ombrelith::core
