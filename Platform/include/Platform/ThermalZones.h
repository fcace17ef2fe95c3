#pragma once

// The kernel's thermal zones (/sys/class/thermal/thermal_zone<N>) with their
// trip points: the temperatures at which the kernel starts a fan (active),
// slows the processor (passive), warns (hot) or shuts the machine down
// (critical).

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/SystemRoots.h"

namespace ombrelith::platform {

struct ThermalTrip {
  std::string type;  // "active", "passive", "hot", "critical"
  std::int64_t milliCelsius = 0;

  friend bool operator==(const ThermalTrip&, const ThermalTrip&) = default;
};

struct ThermalZone {
  std::string type;  // what the zone measures ("x86_pkg_temp", "acpitz"...)
  std::int64_t milliCelsius = 0;
  std::vector<ThermalTrip> trips;  // in the zone's own order

  friend bool operator==(const ThermalZone&, const ThermalZone&) = default;
};

// Every zone whose temperature reads now, by zone number. Zones switched off
// ("disabled" mode) or whose sensor answers an error are left out, and so are
// trip points that cannot be read. Empty when the machine has none.
std::vector<ThermalZone> readThermalZones(const SystemRoots& roots = {});

}  // namespace ombrelith::platform
