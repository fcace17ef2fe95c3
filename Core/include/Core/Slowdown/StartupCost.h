#pragma once

// What the last start of the machine cost: when recording began after the
// boot, how long the processor took to calm down, and its average use over
// the first ten minutes. Kept as JSON in the stored start-up report.

#include <functional>
#include <optional>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/DateInterval.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct StartupCost {
  Date bootedAt;                       // the boot time measured for, as passed in
  Date loginAt;                        // the first recorded point at or after the boot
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

}  // namespace ombrelith::core
