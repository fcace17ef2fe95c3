#pragma once

// The source of the power assertions held now: the live sleep-blocker list,
// or the simulated one.

#include <vector>

#include "Core/Devices/SleepBlocker.h"

namespace ombrelith::core {

class SleepBlockerSource {
 public:
  virtual ~SleepBlockerSource() = default;
  // Blocks until answered; never fails (none held gives an empty list).
  virtual std::vector<SleepBlocker> blockers() = 0;
};

}  // namespace ombrelith::core
