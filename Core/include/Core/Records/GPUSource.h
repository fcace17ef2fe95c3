#pragma once

// The graphics figures of one tick and each process's graphics time.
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
#include <unordered_map>

#include "Core/Records/SamplingError.h"
#include "Core/Records/SystemSample.h"

namespace ombrelith::core {

class GPUSource {
 public:
  virtual ~GPUSource() = default;
  // Nothing when the machine's graphics cannot be read.
  virtual std::expected<std::optional<GPUStats>, SamplingError> read() = 0;
  // Each process's accumulated GPU time, growing for the life of the process,
  // in whatever unit the reader obtains; callers turn the growth between two
  // passes into a per-process percent. Empty when nothing can be read.
  virtual std::unordered_map<std::int32_t, std::uint64_t> processGPUTimes() = 0;
};

}  // namespace ombrelith::core
