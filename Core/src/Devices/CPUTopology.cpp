/*
 * Maps CPU cores to performance levels and averages their load per level. The map comes either
 * from the level sizes alone, assuming a fixed numbering, or from the cluster type reported for
 * each CPU. The second way returns nothing when the sizes leave the match in doubt. The load
 * function then looks up cores by the indexes stored in that map, so usage must be listed in CPU
 * number order.
 */
#include "Core/Devices/CPUTopology.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

std::int64_t CPUTopology::coreCount() const {
  std::int64_t count = 0;
  for (const auto& l : levels) count += static_cast<std::int64_t>(l.coreIndexes.size());
  return count;
}

CPUTopology CPUTopology::fromPerfLevels(const std::vector<PerfLevel>& perfLevels) {
  CPUTopology topology;
  topology.levels.resize(perfLevels.size());
  std::int64_t next = 0;
  // Cores are numbered from the last level to the first: counts of 4 and 6 give level 1 the cores
  // 0 to 5 and level 0 the cores 6 to 9.
  for (std::size_t p = perfLevels.size(); p-- > 0;) {
    // A negative count is taken as zero, so it cannot shift the numbering.
    const std::int64_t count = std::max<std::int64_t>(perfLevels[p].count, 0);
    Level& level = topology.levels[p];
    level.name = perfLevels[p].name;
    level.level = static_cast<std::int64_t>(p);
    level.coreIndexes.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) level.coreIndexes.push_back(next + i);
    next += count;
  }
  return topology;
}

std::optional<CPUTopology> CPUTopology::fromClusterTypes(const std::vector<PerfLevel>& perfLevels,
                                                         const std::map<std::int64_t, std::string>& clusterTypeByCPU) {
  std::set<std::int64_t> counts;
  std::int64_t total = 0;
  for (const auto& p : perfLevels) {
    // Groups are matched by size alone, so two levels of equal size could not be told apart.
    if (!counts.insert(p.count).second) return std::nullopt;
    if (__builtin_add_overflow(total, p.count, &total)) return std::nullopt;
  }
  // With 4 and 6 cores, exactly ten CPUs must have a type.
  if (total != static_cast<std::int64_t>(clusterTypeByCPU.size())) return std::nullopt;

  // The map is ordered by CPU number, so every group comes out ascending.
  std::map<std::string, std::vector<std::int64_t>> groups;
  for (const auto& [cpu, type] : clusterTypeByCPU) groups[type].push_back(cpu);

  CPUTopology topology;
  for (std::size_t p = 0; p < perfLevels.size(); ++p) {
    // As the counts differ, no group can be given to two levels.
    const auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) {
      return static_cast<std::int64_t>(g.second.size()) == perfLevels[p].count;
    });
    if (group == groups.end()) return std::nullopt;
    topology.levels.push_back(Level{perfLevels[p].name, static_cast<std::int64_t>(p), group->second});
  }
  return topology;
}

namespace {

double clampedPercent(double value) {
  // Clamping would let this value through, since its comparisons with the bounds are false.
  if (std::isnan(value)) return 0;
  return std::clamp(value, 0.0, 100.0);
}

}  // namespace

CPUStats aggregateCPUStats(const std::vector<CoreUsage>& perCore, const CPUTopology& topology,
                           const LoadAverage& loadAverage) {
  CPUStats stats;
  stats.perCorePercent.reserve(perCore.size());
  double userSum = 0;
  double systemSum = 0;
  for (const auto& core : perCore) {
    // The sum is limited per core here, while the user and system averages below use the raw
    // values.
    stats.perCorePercent.push_back(clampedPercent(core.user + core.system));
    userSum += core.user;
    systemSum += core.system;
  }
  if (!perCore.empty()) {
    stats.userPercent = userSum / static_cast<double>(perCore.size());
    stats.systemPercent = systemSum / static_cast<double>(perCore.size());
  }
  stats.totalPercent = clampedPercent(stats.userPercent + stats.systemPercent);

  stats.clusters.reserve(topology.levels.size());
  const auto cores = static_cast<std::int64_t>(stats.perCorePercent.size());
  for (const auto& level : topology.levels) {
    double sum = 0;
    std::int64_t counted = 0;
    for (const std::int64_t index : level.coreIndexes) {
      // A topology may name more cores than were measured. Those are skipped and the average is
      // taken over the cores found, or is zero if there are none.
      if (index < 0 || index >= cores) continue;
      sum += stats.perCorePercent[static_cast<std::size_t>(index)];
      ++counted;
    }
    stats.clusters.push_back(
        CoreCluster{level.name, level.level, level.coreIndexes, counted > 0 ? sum / static_cast<double>(counted) : 0});
  }
  stats.loadAverage = loadAverage;
  return stats;
}

OMBRELITH_JSON_FIELDS(CPUTopology::Level);
OMBRELITH_JSON_FIELDS(CPUTopology);

}  // namespace ombrelith::core
