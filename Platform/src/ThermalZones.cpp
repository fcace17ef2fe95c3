/*
 * Reads each enabled thermal zone under sysfs with its type, temperature and trip points, all
 * temperatures in thousandths of a degree.
 */
#include "Platform/ThermalZones.h"

#include <optional>
#include <string>
#include <utility>

#include "Platform/FolderEntries.h"
#include "Platform/TextFields.h"

namespace ombrelith::platform {

namespace {

std::optional<std::int64_t> readMilliCelsius(const std::filesystem::path& file) {
  auto text = readTrimmedText(file);
  if (!text) return std::nullopt;
  return parseNumber<std::int64_t>(*text);
}

}  // namespace

std::vector<ThermalZone> readThermalZones(const SystemRoots& roots) {
  std::vector<ThermalZone> zones;
  for (const auto& [number, folder] : numberedEntries(roots.sys / "class/thermal", "thermal_zone")) {
    // Only the exact word skips a zone; one without a readable mode file is kept.
    if (readTrimmedText(folder / "mode") == "disabled") continue;
    auto temperature = readMilliCelsius(folder / "temp");
    // A zone whose sensor gives no number is left out, not shown as 0.
    if (!temperature) continue;
    ThermalZone zone{readTrimmedText(folder / "type").value_or(""), *temperature, {}};
    // Trip points are numbered from 0 without gaps.
    for (int trip = 0;; ++trip) {
      auto base = "trip_point_" + std::to_string(trip);
      auto type = readTrimmedText(folder / (base + "_type"));
      // The first missing type file ends the list; a trip without a readable temperature is passed
      // over.
      if (!type) break;
      if (auto at = readMilliCelsius(folder / (base + "_temp"))) zone.trips.push_back({*type, *at});
    }
    zones.push_back(std::move(zone));
  }
  return zones;
}

}  // namespace ombrelith::platform
