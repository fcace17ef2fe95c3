#pragma once

// Temperatures by sensor name from the temperature sensors the kernel
// publishes (hardware monitors and thermal zones), for when the main sensor
// readings lack one, such as the processor's. A sensor's name is its chip
// and label, "coretemp Package id 0" or "nvme Composite"; a thermal zone's
// is its type, "x86_pkg_temp".

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/SystemRoots.h"

namespace ombrelith::privateapis {

struct HIDTemperatures {
  HIDTemperatures() = delete;

  // Up to `limit` temperatures in degrees Celsius, by name, of the sensors
  // whose name begins with `prefix` (case-sensitive), in the sensors' order;
  // of two sensors with one name the first counts, and a sensor that gives
  // no value now leaves its place to the next. Values are as the sensors
  // report them. An empty map when no sensor matches; nothing when this
  // system publishes no sensors at all (said once in the log).
  static std::optional<std::map<std::string, double>> read(std::string_view prefix, std::int64_t limit,
                                                           const platform::SystemRoots& roots = {});
};

}  // namespace ombrelith::privateapis
