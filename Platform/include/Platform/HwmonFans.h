#pragma once

// The fans the hardware monitors publish (/sys/class/hwmon/hwmon<N>: the
// chip's "name" and, per fan, fan<K>_input in revolutions per minute with the
// optional fan<K>_min and fan<K>_max), and the device a monitor belongs to.
// Listing reads names only; a speed is read when asked for.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform/SystemRoots.h"

namespace ombrelith::platform {

struct FanChannel {
  std::string chip;             // the monitor's "name" ("thinkpad", "nct6798", "amdgpu")
  std::string device;           // see hwmonDeviceName
  int index = 0;                // K of fan<K>_input
  std::filesystem::path input;  // fan<K>_input
  std::filesystem::path minimum;  // fan<K>_min, which many drivers leave out
  std::filesystem::path maximum;  // fan<K>_max, likewise

  friend bool operator==(const FanChannel&, const FanChannel&) = default;
};

// Every fan in a stable order: monitors by number, their fans by number.
// Nothing when the system has no hardware-monitor class folder; a monitor
// that cannot be read adds nothing.
std::optional<std::vector<FanChannel>> fanChannels(const SystemRoots& roots = {});

// A speed, minimum or maximum in revolutions per minute; nothing when the
// file is missing, the device answers an error (a fan controller that sleeps)
// or the text is not a whole number.
std::optional<double> readRPM(const std::filesystem::path& file);

// The name of the device a monitor folder belongs to, which stays the same
// from boot to boot while the monitor numbers do not: the folder the monitor
// link points into ("coretemp.0", "nvme0", "0000:03:00.0", "thermal_zone0"),
// passing over the "hwmon" folder drivers put their monitors in. A monitor
// folder that is no link (nothing to follow) is its own device ("hwmon3").
std::string hwmonDeviceName(const std::filesystem::path& monitor);

}  // namespace ombrelith::platform
