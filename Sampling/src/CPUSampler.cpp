/*
 * Samples CPU usage by reading the tick counters and comparing them with those of the last
 * successful read. The topology is worked out once, at construction, and reused for every sample;
 * the load average is read afresh each time.
 */
#include "Sampling/CPUSampler.h"

#include <utility>

#include <spdlog/logger.h>

namespace ombrelith::sampling {

CPUSampler::Readers CPUSampler::liveReaders(const platform::SystemRoots& roots) {
  // Each reader captures its own copy of the roots, so it stays usable after the argument is gone.
  return {
      .ticks = [roots] { return platform::readProcessorTicks(roots); },
      .loadAverage = [roots] { return loadAverage(roots); },
      .performanceLevels = [roots] { return performanceLevels(roots); },
      .clusterTypes = [roots] { return platform::readClusterTypes(roots); },
  };
}

CPUSampler::CPUSampler(Readers readers) : readers_(std::move(readers)) {
  topology_ = makeTopology(readers_.performanceLevels(), readers_.clusterTypes());
}

core::CPUTopology CPUSampler::makeTopology(const std::vector<PerformanceLevel>& levels,
                                           const std::optional<std::map<std::int64_t, std::string>>& clusterTypes) {
  std::vector<core::CPUTopology::PerfLevel> perfLevels;
  for (const auto& level : levels) perfLevels.push_back({level.name, level.count});
  // Reported cluster types are preferred because they tell which core belongs to which level. If
  // they are missing, empty or do not match the levels, the topology is built from the levels
  // alone.
  if (clusterTypes && !clusterTypes->empty()) {
    if (auto matched = core::CPUTopology::fromClusterTypes(perfLevels, *clusterTypes)) return std::move(*matched);
  }
  samplingLog()->info("sysfs cluster types unavailable; assuming kernel core order");
  return core::CPUTopology::fromPerfLevels(perfLevels);
}

std::expected<std::vector<CPUTicks>, core::SamplingError> CPUSampler::readTicks() {
  auto raw = readers_.ticks();
  if (!raw) return std::unexpected(core::SamplingError::kernel(raw.error().value()));
  std::vector<CPUTicks> ticks;
  ticks.reserve(raw->size());
  for (const auto& cpu : *raw) ticks.push_back({cpu.user, cpu.system, cpu.idle, cpu.nice});
  return ticks;
}

std::expected<core::CPUStats, core::SamplingError> CPUSampler::read() {
  // A failed read returns before the previous ticks are touched, so the next good sample covers
  // the whole span since the last good one.
  auto ticks = readTicks();
  if (!ticks) return std::unexpected(ticks.error());
  auto load = readers_.loadAverage();
  auto stats = CPULoadMath::stats(previous_, *ticks, topology_, load);
  // Replaced only after the stats are computed, since they need the old ticks and the new ones at
  // once.
  previous_ = std::move(*ticks);
  return stats;
}

}  // namespace ombrelith::sampling
