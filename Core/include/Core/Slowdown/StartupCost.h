#pragma once

// What the last start of the machine cost: when recording began after the
// boot, how long the processor took to calm down, and its average use over
// the first ten minutes. Kept as JSON in the stored start-up report.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/DateInterval.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/HistorySeries.h"

namespace ombrelith::core {

struct StartupCost {
  Date bootedAt;                       // the boot time measured for, as passed in
  Date loginAt;                        // the login when known, else the first recorded point after the boot
  std::optional<double> settledAfter;  // seconds from loginAt until calm; absent when it had not calmed
  double averageCPU = 0;               // percent, over the window

  // The measured stretch: 600 seconds from loginAt.
  DateInterval window() const { return {loginAt, dateFromReference(referenceSeconds(loginAt) + 600)}; }

  friend bool operator==(const StartupCost&, const StartupCost&) = default;
};
OMBRELITH_RECORD(StartupCost, bootedAt, loginAt, settledAfter, averageCPU);

// Dates are seconds since 2001 whatever the encoder's date form, as the
// stored report has always kept them.
OMBRELITH_JSON_CODING(StartupCost);

// Measures a start of the machine from the CPU series recorded after it.
struct StartupCosts {
  StartupCosts() = delete;

  static constexpr double window = 600;           // seconds measured after the login
  static constexpr double calmPercent = 25;       // a point below this is calm
  static constexpr std::int64_t calmMinutes = 2;  // calm points in a row that mean settled
  static constexpr double latestStart = 1'800;    // a later first point is not this boot's login

  // The cost of the boot at `bootedAt` from the CPU series (average in
  // percent, any order). The window starts at `loginAt`, the user's login as
  // the session manager tells it, when known; else at the first point, which
  // must come within 1,800 seconds of the boot. Absent with fewer than 4
  // points in the window: a recording that began well after the login says
  // nothing of the start. Settled 60 seconds before the point that completes
  // two calm points in a row (at most 90 seconds apart).
  static std::optional<StartupCost> measure(const std::vector<SeriesPoint>& cpu, Date bootedAt,
                                            std::optional<Date> loginAt = std::nullopt);
};

}  // namespace ombrelith::core
