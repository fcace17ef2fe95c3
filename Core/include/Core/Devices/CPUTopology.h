#pragma once

// How the processor's cores are grouped into performance levels, and the one
// tick's processor figures built from per-core usage over that grouping.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/SystemSample.h"

namespace ombrelith::core {

struct CPUTopology {
  struct Level {
    std::string name;                       // the level's name as the system gives it
    std::int64_t level = 0;                 // position in the system's list of levels, 0 first
    std::vector<std::int64_t> coreIndexes;  // CPU numbers, indexes into a tick's per-core list

    friend bool operator==(const Level&, const Level&) = default;
  };

  // One performance level as the system lists it: its name and core count.
  struct PerfLevel {
    std::string name;
    std::int64_t count = 0;

    friend bool operator==(const PerfLevel&, const PerfLevel&) = default;
  };

  std::vector<Level> levels;  // by `level` ascending when made by the builders

  std::int64_t coreCount() const;

  // CPU numbers are handed out from the last listed level backwards: the
  // last level holds CPU 0 upwards, the first listed level the highest
  // numbers. A negative count counts as 0.
  static CPUTopology fromPerfLevels(const std::vector<PerfLevel>& perfLevels);

  // Matches each level to the group of CPUs sharing a cluster type by group
  // size alone (the type texts are never compared with level names). Nothing
  // when two levels have the same count, when the counts do not add up to the
  // number of CPUs, or when a level finds no group of its size.
  static std::optional<CPUTopology> fromClusterTypes(const std::vector<PerfLevel>& perfLevels,
                                                     const std::map<std::int64_t, std::string>& clusterTypeByCPU);

  friend bool operator==(const CPUTopology&, const CPUTopology&) = default;
};
OMBRELITH_RECORD(CPUTopology::Level, name, level, coreIndexes);
OMBRELITH_RECORD(CPUTopology, levels);

// One core's share of a tick, in percent of that core.
struct CoreUsage {
  double user = 0;
  double system = 0;

  friend bool operator==(const CoreUsage&, const CoreUsage&) = default;
};

// The tick's processor figures from per-core usage in CPU-number order: each
// core's user plus system clamped to 0...100 (not a number counts as 0), the
// raw means of user and system, their sum clamped as the total, and one
// cluster per topology level averaging its cores that lie inside the list
// (0 when none does). With no cores everything is 0.
CPUStats aggregateCPUStats(const std::vector<CoreUsage>& perCore, const CPUTopology& topology,
                           const LoadAverage& loadAverage);

OMBRELITH_JSON_CODING(CPUTopology::Level);
OMBRELITH_JSON_CODING(CPUTopology);

}  // namespace ombrelith::core
