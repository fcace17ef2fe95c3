#pragma once

// The readings of every process.
//
// Live and simulated implementations share this contract; the set of sources
// is chosen once at start-up and replaced together when the simulated-data
// setting changes. Every requirement is a blocking call made on the
// implementation's executor, never on the interface thread; a requirement
// that can fail answers std::expected and the caller decides what a failure
// means (the snapshot sampler goes on with an empty or absent figure).

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "Core/Records/ProcessReading.h"
#include "Core/Records/SamplingError.h"

namespace ombrelith::core {

class ProcessSource {
 public:
  virtual ~ProcessSource() = default;

  // One reading for every process the source can see.
  virtual std::expected<std::vector<ProcessReading>, SamplingError> sample() = 0;

  // The same list, but the processes in `skippingUsageFor` may come back
  // without their usage counters (isComplete false, counters zero): callers
  // pass the ids whose usage they do not need this tick. A source that cannot
  // skip answers with full readings for every process.
  virtual std::expected<std::vector<ProcessReading>, SamplingError> sampleSkippingUsage(
      const std::set<std::int32_t>& skippingUsageFor) {
    (void)skippingUsageFor;
    return sample();
  }

  // sampleSkippingUsage written into `readings`, which the caller keeps from
  // one pass to the next: a source may reuse its elements and their texts'
  // storage instead of allocating them again. Afterwards `readings` holds
  // exactly the answer; after a failure, nothing (it is emptied).
  virtual std::expected<void, SamplingError> sampleSkippingUsageInto(const std::set<std::int32_t>& skippingUsageFor,
                                                                     std::vector<ProcessReading>& readings) {
    auto read = sampleSkippingUsage(skippingUsageFor);
    if (!read) {
      readings.clear();
      return std::unexpected(read.error());
    }
    readings = std::move(*read);
    return {};
  }

  // The proportional anonymous footprint of each process in `pids`, in bytes:
  // its anonymous pages, resident and swapped out, each page it shares with
  // other processes (after a fork) divided among them, so that summed over
  // processes a shared page counts once (Linux: Pss_Anon plus SwapPss of
  // smaps_rollup). Written into `bytes` in the order of `pids`; nothing for a
  // process that could not be read (ended, refused, or a kernel without the
  // figure). Costly (the kernel walks the process's page tables), so callers
  // ask only for processes that may share pages. A source without the figure
  // answers nothing for every process.
  virtual void proportionalFootprints(std::span<const std::int32_t> pids,
                                      std::vector<std::optional<std::uint64_t>>& bytes) {
    bytes.assign(pids.size(), std::nullopt);
  }
};

}  // namespace ombrelith::core
