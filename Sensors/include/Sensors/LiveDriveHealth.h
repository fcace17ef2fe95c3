#pragma once

// The live drive-health source: the health log of every NVMe drive the
// process may ask (root, or a helper that is), turned into DriveHealth
// records with internal drives first.

#include <vector>

#include "Core/Devices/DriveHealth.h"
#include "Core/Rules/DriveHealthVerdict.h"
#include "Platform/NvmeHealth.h"

namespace ombrelith::sensors {

class LiveDriveHealth final : public core::DriveHealthSource {
 public:
  static constexpr std::size_t maximumDrives = 8;

  explicit LiveDriveHealth(platform::SystemRoots roots = {}, platform::NvmeLogRead read = {})
      : roots_(std::move(roots)), read_(std::move(read)) {}

  // Never fails: without NVMe drives, or without the right to ask them, the list is empty.
  std::vector<core::DriveHealth> health() override;

  // The records as the drives gave them (the first `maximumDrives`), each
  // indexed by its place among them, then internal drives moved first.
  static std::vector<core::DriveHealth> records(const std::vector<platform::NvmeHealthRecord>& raw);

 private:
  platform::SystemRoots roots_;
  platform::NvmeLogRead read_;
};

}  // namespace ombrelith::sensors
