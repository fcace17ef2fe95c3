#pragma once

// How an installed update changed the whole machine's daily processor,
// memory and energy figures: the median of the days before against the days
// after, and the one change worth mentioning.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Devices/InstalledUpdate.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/Metric.h"

namespace ombrelith::core {

struct UpdateImpact {
  struct Change {
    Metric metric = Metric::cpu;  // cpu, memory or energy
    double before = 0;            // median daily average before the update, in the metric's unit
    double after = 0;             // the same after it

    // after / before - 1, absent when before is not above 0.
    std::optional<double> fraction() const;

    friend bool operator==(const Change&, const Change&) = default;
  };

  InstalledUpdate update;
  std::int64_t daysBefore = 0;
  std::int64_t daysAfter = 0;
  std::vector<Change> changes;  // in the order cpu, memory, energy

  std::string id() const { return update.id(); }

  // The largest change (by the size of its logarithm) of at least 25 % whose
  // larger figure reaches a third of the metric's baseline floor.
  std::optional<Change> notable() const;
  // The notable change is an increase.
  bool isHeavier() const;

  friend bool operator==(const UpdateImpact&, const UpdateImpact&) = default;
};
OMBRELITH_RECORD(UpdateImpact::Change, metric, before, after);
OMBRELITH_RECORD(UpdateImpact, update, daysBefore, daysAfter, changes);

}  // namespace ombrelith::core
