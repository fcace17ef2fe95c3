#pragma once

// The demonstration's storage scanner under the names the demonstration
// gives its computer: the user's home folder, the root file system's label
// and type (the storage module sits below these names and takes them from
// here).

#include <memory>

#include "Core/Foundation/Date.h"
#include "Storage/SimulatedStorage.h"

namespace ombrelith::simulated {

storage::SimulatedStorageScanner::Names simulatedStorageNames();
std::shared_ptr<storage::SimulatedStorageScanner> makeSimulatedStorageScanner(storage::FullDiskAccessStatus access,
                                                                              core::Duration stepDelay);

}  // namespace ombrelith::simulated
