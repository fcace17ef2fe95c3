#pragma once

// The health report of one NVMe drive as the drive itself keeps it (its SMART
// health log), turned into plain figures.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct DriveHealth {
  // One NVMe data unit: 1,000 blocks of 512 bytes. Read and written data are
  // counted in these units.
  static constexpr std::uint64_t dataUnitBytes = 512'000;

  std::int64_t index = 0;  // position among the drives the source found
  std::string model;
  bool isInternal = false;
  std::int64_t percentUsed = 0;      // of the rated life; may exceed 100
  std::int64_t availableSpare = 0;   // percent
  std::int64_t spareThreshold = 0;   // percent; 0 or less means no threshold
  std::int64_t criticalWarning = 0;  // the NVMe critical-warning bits
  std::optional<double> temperatureCelsius;
  std::uint64_t bytesRead = 0;
  std::uint64_t bytesWritten = 0;
  std::uint64_t powerOnHours = 0;
  std::uint64_t unsafeShutdowns = 0;
  std::uint64_t mediaErrors = 0;

  // The model, "#" and the index, for example "APPLE SSD AP1024Z#0".
  std::string id() const { return model + "#" + std::to_string(index); }

  friend bool operator==(const DriveHealth&, const DriveHealth&) = default;
};
OMBRELITH_RECORD(DriveHealth, index, model, isInternal, percentUsed, availableSpare, spareThreshold, criticalWarning,
                 temperatureCelsius, bytesRead, bytesWritten, powerOnHours, unsafeShutdowns, mediaErrors);

OMBRELITH_JSON_CODING(DriveHealth);

}  // namespace ombrelith::core
