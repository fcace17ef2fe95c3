#pragma once

// A process source that answers each client with the processes its user may
// see (see HiddenProcesses.h).

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "Core/Records/ProcessReading.h"
#include "Core/Records/ProcessSource.h"
#include "Core/Records/SamplingError.h"
#include "OmbrelithHelper/HiddenProcesses.h"

namespace ombrelith::helper {

class ProcessTable : public core::ProcessSource {
 public:
  virtual std::expected<std::vector<core::ProcessReading>, core::SamplingError> sampleFor(
      const ProcessViewer& viewer) = 0;
  // The same into `readings`, which a caller keeps from one request to the
  // next so that a source may write over the last answer's readings (and
  // their texts' storage) in place; on failure `readings` is left as it was.
  virtual std::expected<void, core::SamplingError> sampleInto(const ProcessViewer& viewer,
                                                              std::vector<core::ProcessReading>& readings) {
    auto fresh = sampleFor(viewer);
    if (!fresh) return std::unexpected(fresh.error());
    readings = std::move(*fresh);
    return {};
  }
  // The proportional footprints (see core::ProcessSource) of the processes
  // `viewer` may see; nothing for the others.
  virtual void proportionalFootprintsFor(const ProcessViewer& viewer, std::span<const std::int32_t> pids,
                                         std::vector<std::optional<std::uint64_t>>& bytes) {
    (void)viewer;
    proportionalFootprints(pids, bytes);
  }
};

}  // namespace ombrelith::helper
