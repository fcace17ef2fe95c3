/*
 * Reads the NVMe health records and turns them into the drive reports used elsewhere, internal
 * drives first. health() does the reading and records() the conversion, which needs no hardware;
 * both keep to maximumDrives.
 */
#include "Sensors/LiveDriveHealth.h"

#include <algorithm>

#include "Platform/ProcessFiles.h"

namespace ombrelith::sensors {

namespace {

std::string driveModelName(std::string_view raw) {
  // Without a NUL, find gives npos and min turns that into the full length. A name that is blank
  // or not valid UTF-8 is replaced by a general one.
  raw = raw.substr(0, std::min(raw.find('\0'), raw.size()));
  const auto first = raw.find_first_not_of(" \t");
  if (first == std::string_view::npos) return "NVMe drive";
  const auto last = raw.find_last_not_of(" \t");
  std::string model(raw.substr(first, last - first + 1));
  if (!platform::isValidUTF8(model)) return "NVMe drive";
  return model;
}

}  // namespace

std::vector<core::DriveHealth> LiveDriveHealth::records(const std::vector<platform::NvmeHealthRecord>& raw) {
  std::vector<core::DriveHealth> drives;
  const auto count = std::min(raw.size(), maximumDrives);
  for (std::size_t i = 0; i < count; ++i) {
    const auto& record = raw[i];
    core::DriveHealth drive;
    // The index is the position in the raw list. It is set before the partition below, so it need
    // not match the drive's place in the result.
    drive.index = static_cast<std::int64_t>(i);
    drive.model = driveModelName(record.model);
    drive.isInternal = record.isInternal;
    drive.percentUsed = record.percentUsed;
    drive.availableSpare = record.availableSpare;
    drive.spareThreshold = record.spareThreshold;
    drive.criticalWarning = record.criticalWarning;
    // A reading of 0 sets no temperature instead of showing -273.15; 300 K gives 26.85 °C.
    if (record.temperatureKelvin >= 1) drive.temperatureCelsius = record.temperatureKelvin - 273.15;
    // Data units are counted in 64 bits by the drive; the byte figure
    // saturates instead of wrapping for a (theoretical) count past 2^64 / 512,000.
    const auto bytesOf = [](std::uint64_t units) {
      std::uint64_t bytes = 0;
      return __builtin_mul_overflow(units, core::DriveHealth::dataUnitBytes, &bytes) ? UINT64_MAX : bytes;
    };
    drive.bytesRead = bytesOf(record.unitsRead);
    drive.bytesWritten = bytesOf(record.unitsWritten);
    drive.powerOnHours = record.powerOnHours;
    drive.unsafeShutdowns = record.unsafeShutdowns;
    drive.mediaErrors = record.mediaErrors;
    drives.push_back(std::move(drive));
  }
  // Stable, so drives keep their raw order within each half: external 0, internal 1, internal 2
  // come out as 1, 2, 0.
  std::ranges::stable_partition(drives, [](const core::DriveHealth& drive) { return drive.isInternal; });
  return drives;
}

std::vector<core::DriveHealth> LiveDriveHealth::health() {
  return records(platform::readNvmeHealth(maximumDrives, roots_, read_));
}

}  // namespace ombrelith::sensors
