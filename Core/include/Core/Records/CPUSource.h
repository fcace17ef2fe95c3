#pragma once

// The processor figures of one tick.
//
// Live and simulated implementations share this contract; the set of sources
// is chosen once at start-up and replaced together when the simulated-data
// setting changes. Every requirement is a blocking call made on the
// implementation's executor, never on the interface thread; a requirement
// that can fail answers std::expected and the caller decides what a failure
// means (the snapshot sampler goes on with an empty or absent figure).

#include <expected>

#include "Core/Records/SamplingError.h"
#include "Core/Records/SystemSample.h"

namespace ombrelith::core {

class CPUSource {
 public:
  virtual ~CPUSource() = default;
  virtual std::expected<CPUStats, SamplingError> read() = 0;
};

}  // namespace ombrelith::core
