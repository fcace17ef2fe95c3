#pragma once

// The live processor source: every logical CPU's tick counters compared with
// the previous read, per core, per cluster of like cores and for the whole
// machine, with the load average. Runs on the sampling executor, one call at
// a time.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Core/Devices/CPUTopology.h"
#include "Core/Records/CPUSource.h"
#include "Platform/ProcessorTicks.h"
#include "Platform/SystemRoots.h"
#include "Sampling/CPULoadMath.h"
#include "Sampling/KernelQueries.h"

namespace ombrelith::sampling {

class CPUSampler final : public core::CPUSource {
 public:
  // What the sampler reads the system through.
  struct Readers {
    std::function<std::expected<std::vector<platform::ProcessorTicks>, std::error_code>()> ticks;
    std::function<core::LoadAverage()> loadAverage;
    std::function<std::vector<PerformanceLevel>()> performanceLevels;
    std::function<std::optional<std::map<std::int64_t, std::string>>()> clusterTypes;
  };

  // The kernel's files under the given roots.
  static Readers liveReaders(const platform::SystemRoots& roots = {});

  // Builds the topology once, for the sampler's life.
  explicit CPUSampler(Readers readers = liveReaders());

  // The figures since the previous successful read (since the counters
  // started, on the first). Fails with the `kernel` case carrying the errno
  // when the counters cannot be read; the previous counters are then kept,
  // so the next read measures over the longer span.
  std::expected<core::CPUStats, core::SamplingError> read() override;

  // The current counters, entry i for CPU i.
  std::expected<std::vector<CPUTicks>, core::SamplingError> readTicks();

  const core::CPUTopology& topology() const { return topology_; }

  // The topology from the performance levels and the CPUs' cluster types:
  // matched by group size when the types fit the levels, else (logged) in
  // kernel core order, the last listed level taking CPU 0 upwards.
  static core::CPUTopology makeTopology(const std::vector<PerformanceLevel>& levels,
                                        const std::optional<std::map<std::int64_t, std::string>>& clusterTypes);

 private:
  Readers readers_;
  core::CPUTopology topology_;
  std::optional<std::vector<CPUTicks>> previous_;
};

}  // namespace ombrelith::sampling
