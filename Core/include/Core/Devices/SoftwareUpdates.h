#pragma once

// The source of software updates: those waiting to be installed and those
// installed lately. The software-update reader fulfils it, and the simulated
// one in the demonstration mode.

#include <vector>

#include "Core/Devices/InstalledUpdate.h"
#include "Core/Devices/PendingUpdate.h"
#include "Core/Foundation/Date.h"
#include "Core/Records/AppIdentity.h"

namespace ombrelith::core {

class SoftwareUpdateSource {
 public:
  virtual ~SoftwareUpdateSource() = default;
  // The updates the system has found and not yet installed. Blocks until
  // answered; never fails (none gives an empty list).
  virtual std::vector<PendingUpdate> pendingUpdates() = 0;
  // The updates installed at or after `since`: the system's own from its
  // install history, and those of the given apps (carrying the app).
  virtual std::vector<InstalledUpdate> installedUpdates(const std::vector<AppIdentity>& apps, Date since) = 0;
};

}  // namespace ombrelith::core
