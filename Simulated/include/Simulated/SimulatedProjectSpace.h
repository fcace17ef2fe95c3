#pragma once

// The project space of the demonstration: four made-up projects under the
// demonstration's home folder, two of them stale, with the folders their
// tools rebuild. Dates are relative to the moment given.

#include <functional>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Storage/ProjectSpace.h"

namespace ombrelith::simulated {

class SimulatedProjectSpaceScanner final : public storage::ProjectSpaceScanning {
 public:
  explicit SimulatedProjectSpaceScanner(core::Date now) : now_(now) {}

  // Progress 4 of 4 once; `found` is never called. Largest project first.
  std::vector<storage::ProjectSpace> scan(
      const std::function<void(int done, int total)>& progress,
      const std::function<void(const storage::ProjectSpace&)>& found) const override;

 private:
  core::Date now_;
};

}  // namespace ombrelith::simulated
