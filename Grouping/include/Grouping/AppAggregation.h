#pragma once

// Turns the per-process samples of one process pass into the per-app rows of
// a snapshot, and gives the share of the machine's CPU and memory that no row
// explains to the system's row. Pure functions: no state, nothing cached.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/Records/AppIdentity.h"
#include "Core/Records/Snapshot.h"

namespace ombrelith::grouping {

struct AppAggregation {
  // What withSystemRemainder did to the system row.
  struct SystemRowChange {
    enum class Kind { none, updated, appended } kind = Kind::none;
    std::size_t indexBefore = 0;  // updated: where the row stood in the rows given
    std::size_t indexAfter = 0;   // updated or appended: where it stands in the result
    double cpuPercent = 0;        // updated: the row's figures before
    std::uint64_t memoryBytes = 0;
  };

  // Use that no sample of a pass shows, charged to an app: the last
  // interval of processes that ended since the previous pass, and children
  // that came and went between the two (see ProcessMath::reap), and the
  // bytes that processes moved over the network before they ended.
  struct Unseen {
    core::AppIdentity app;
    double cpuPercent = 0;
    double diskReadBPS = 0;
    double diskWriteBPS = 0;
    std::optional<double> energyImpact;
    // Network rates of processes that ended since the last network query.
    double netInBPS = 0;
    double netOutBPS = 0;
  };

  // One row per app id, its processes counted and their figures summed;
  // busiest first, equal CPU by name without regard to case.
  //
  // A sample whose app is not in `identities` is filed under
  // AppIdentity::other of its name. The first sample of an app decides the
  // row's identity. An optional figure stays absent only when none of the
  // app's processes had one. `dropped` system processes left out of the
  // samples are counted in the system row (identities["system"], else
  // AppIdentity::system()), whose GPU figure becomes 0 when `gpuMeasured`
  // and it has none. The `unseen` use adds to its app's row (a row of its
  // own, with no process, when no sample is of that app).
  static std::vector<core::AppAggregate> aggregate(const std::vector<core::ProcessSample>& samples,
                                                   const std::unordered_map<std::string, core::AppIdentity>& identities,
                                                   std::int64_t dropped, bool gpuMeasured,
                                                   std::span<const Unseen> unseen = {});

  // A copy of `apps` in which the system row also holds the CPU
  // (`cpuTotal` less the rows' sum) and memory (`memoryUsed` less the rows'
  // sum) that the rows leave unexplained, each 0 when negative or not a
  // number. Without a system row one is appended when either remainder is
  // above 0 or `unreadable` (incomplete readings of the last pass, its
  // process count) is 1 or more. Sorted by CPU, busiest first, keeping the
  // order of equal rows.
  //
  // Taken by value: a caller that has no more use for its rows moves them in
  // and nothing is copied. `change`, when given, is told how the system row
  // was changed, so the rows can be had back from the result.
  static std::vector<core::AppAggregate> withSystemRemainder(std::vector<core::AppAggregate> apps,
                                                             std::uint64_t memoryUsed, std::int64_t unreadable,
                                                             double cpuTotal, SystemRowChange* change = nullptr);

  // The rows withSystemRemainder was given, from its result and the change
  // it reported, when those rows were in CPU order (as `aggregate` gives
  // them; see isInCPUOrder).
  static std::vector<core::AppAggregate> withoutSystemRemainder(const std::vector<core::AppAggregate>& apps,
                                                                const SystemRowChange& change);

  // Whether rows are sorted by CPU, busiest first.
  static bool isInCPUOrder(const std::vector<core::AppAggregate>& apps);
};

}  // namespace ombrelith::grouping
