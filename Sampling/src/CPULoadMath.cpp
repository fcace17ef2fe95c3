/*
 * Turns two sets of cumulative per-CPU tick counts into percentages of the time between them, then
 * combines these with the topology and load average into the overall CPU figures. It keeps nothing
 * between calls: the caller holds the previous counts.
 */
#include "Sampling/CPULoadMath.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::sampling {

std::uint64_t CPULoadMath::advance(std::uint64_t before, std::uint64_t after) {
  // The kernel's tick counters are 64-bit and never wrap in practice; one that
  // steps back (iowait may, and a CPU brought back online restarts) moved 0.
  return after >= before ? after - before : 0;
}

std::vector<core::CoreUsage> CPULoadMath::perCore(const std::optional<std::vector<CPUTicks>>& previous,
                                                  const std::vector<CPUTicks>& current) {
  // Cores are paired by index, which means something only while both lists are equally long. On
  // the first call, or after the number of CPUs changed, counting starts from zero and the result
  // is the average since the counters began.
  bool comparable = previous && previous->size() == current.size();
  std::vector<core::CoreUsage> usage;
  usage.reserve(current.size());
  for (std::size_t i = 0; i < current.size(); ++i) {
    CPUTicks before = comparable ? (*previous)[i] : CPUTicks{};
    const CPUTicks& now = current[i];
    std::uint64_t user = advance(before.user, now.user);
    std::uint64_t system = advance(before.system, now.system);
    std::uint64_t idle = advance(before.idle, now.idle);
    std::uint64_t nice = advance(before.nice, now.nice);
    // Nice time counts as user time. With advances of 30 user, 10 nice, 10 system and 50 idle, the
    // total is 100 and the core shows 40 user and 10 system.
    std::uint64_t busyUser = user + nice;
    std::uint64_t total = busyUser + system + idle;
    // No counter moved, as when two reads fall within one tick; dividing would give NaN.
    if (total == 0) {
      usage.push_back({0, 0});
      continue;
    }
    double all = static_cast<double>(total);
    usage.push_back({static_cast<double>(busyUser) / all * 100, static_cast<double>(system) / all * 100});
  }
  return usage;
}

core::CPUStats CPULoadMath::stats(const std::optional<std::vector<CPUTicks>>& previous,
                                  const std::vector<CPUTicks>& current, const core::CPUTopology& topology,
                                  const core::LoadAverage& loadAverage) {
  return core::aggregateCPUStats(perCore(previous, current), topology, loadAverage);
}

OMBRELITH_JSON_FIELDS(CPUTicks);

}  // namespace ombrelith::sampling
