#pragma once

// The accessory batteries as they are now.
//
// Live and simulated implementations share this contract; the set of sources
// is chosen once at start-up and replaced together when the simulated-data
// setting changes. Every requirement is a blocking call made on the
// implementation's executor, never on the interface thread; a requirement
// that can fail answers std::expected and the caller decides what a failure
// means (the snapshot sampler goes on with an empty or absent figure).

#include <vector>

#include "Core/Records/SystemSample.h"

namespace ombrelith::core {

// The readings of accessory batteries (mice, keyboards, trackpads,
// earphones) as they are now.
class PeripheralBatterySource {
 public:
  virtual ~PeripheralBatterySource() = default;
  // Empty when there are none.
  virtual std::vector<PeripheralBattery> batteries() = 0;
};

}  // namespace ombrelith::core
