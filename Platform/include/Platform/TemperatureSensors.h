#pragma once

// The temperature sensors the kernel publishes: every temperature channel of
// the hardware monitors (/sys/class/hwmon: a chip "name", its temp<N>_input
// in millidegrees and the optional temp<N>_label), then the thermal zones
// (/sys/class/thermal: "type" and "temp") that no hardware monitor of the
// same name already shows. Listing reads names only; a value is read when
// asked for, since reading some sensors (a drive's, a graphics card's) is a
// request to the device.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform/SystemRoots.h"

namespace ombrelith::platform {

struct TemperatureChannel {
  enum class Source { hwmon, thermalZone };
  Source source = Source::hwmon;
  std::string chip;                   // the monitor's "name", or the zone's "type"
  std::optional<std::string> label;   // temp<N>_label; absent when the chip gives none
  int index = 0;                      // N of temp<N>_input, or of thermal_zone<N>
  std::filesystem::path input;        // the file holding the value in millidegrees

  // "<chip> <label>", "<chip> temp<N>" without a label, or a zone's type.
  std::string productName() const;

  friend bool operator==(const TemperatureChannel&, const TemperatureChannel&) = default;
};

// The channels in a stable order: monitors by number, their channels by
// number, then zones by number. Nothing when the system has neither class
// folder (no such facility); an unreadable folder or device adds nothing.
std::optional<std::vector<TemperatureChannel>> temperatureChannels(const SystemRoots& roots = {});

// The channel's value in degrees Celsius; nothing when it cannot be read now
// (a sleeping device answers with an error) or is not a whole number.
std::optional<double> readCelsius(const TemperatureChannel& channel);

}  // namespace ombrelith::platform
