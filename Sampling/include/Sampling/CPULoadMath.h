#pragma once

// Turning two readings of every CPU's cumulative tick counters into per-core
// usage over the interval between them, and that into one tick's CPU figures.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Core/Devices/CPUTopology.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/SystemSample.h"

namespace ombrelith::sampling {

// One logical CPU's cumulative ticks.
struct CPUTicks {
  std::uint64_t user = 0;
  std::uint64_t system = 0;
  std::uint64_t idle = 0;
  std::uint64_t nice = 0;

  friend bool operator==(const CPUTicks&, const CPUTicks&) = default;
};
OMBRELITH_RECORD(CPUTicks, user, system, idle, nice);

OMBRELITH_JSON_CODING(CPUTicks);

struct CPULoadMath {
  // Each core's user and system share, in percent, of the ticks that passed
  // since `previous`. Without a previous reading, or when the number of CPUs
  // changed, every core is measured from zero (its average since its counters
  // started). Nice time counts as user time; a core whose counters did not
  // move is (0, 0).
  //
  // The counters are 64-bit, so a counter that grew is taken as it is, and one
  // that went backwards (iowait folded into idle may step back, a CPU taken
  // offline and back restarts) advanced 0: a step back is never read as a
  // wrap, which would swamp the interval with billions of ticks.
  static std::vector<core::CoreUsage> perCore(const std::optional<std::vector<CPUTicks>>& previous,
                                              const std::vector<CPUTicks>& current);

  // perCore followed by the aggregation over the topology.
  static core::CPUStats stats(const std::optional<std::vector<CPUTicks>>& previous,
                              const std::vector<CPUTicks>& current, const core::CPUTopology& topology,
                              const core::LoadAverage& loadAverage);

  // How far a counter advanced from `before` to `after`, by the rule above.
  static std::uint64_t advance(std::uint64_t before, std::uint64_t after);
};

}  // namespace ombrelith::sampling
