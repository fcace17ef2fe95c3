/*
 * Builds shared storage scanners from a caller's access status and step delay, and gives each one
 * the same three names taken from `SimulatedNames`, so that callers never pass names of their own.
 */
#include "Simulated/SimulatedStorageScanner.h"

#include "Simulated/SimulatedNames.h"

namespace ombrelith::simulated {

storage::SimulatedStorageScanner::Names simulatedStorageNames() {
  return {std::string(SimulatedNames::home), std::string(SimulatedNames::rootLabel),
          std::string(SimulatedNames::rootFileSystem)};
}

std::shared_ptr<storage::SimulatedStorageScanner> makeSimulatedStorageScanner(storage::FullDiskAccessStatus access,
                                                                              core::Duration stepDelay) {
  return std::make_shared<storage::SimulatedStorageScanner>(access, stepDelay, simulatedStorageNames());
}

}  // namespace ombrelith::simulated
