/*
 * Derives fractions, the idle share and status levels from the fields of a machine sample, and
 * gives the sample's records their JSON form. Nothing derived is stored: each figure is worked out
 * from the current fields on every call.
 */
#include "Core/Records/SystemSample.h"

#include <cmath>

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

// ---- Derived figures ---------------------------------------------------------------

double CPUStats::idlePercent() const {
  const double idle = 100.0 - totalPercent;
  // A load above 100 would make the idle share negative, so 103 gives 0 and not -3. A NaN load
  // also gives 0.
  return (std::isnan(idle) || idle < 0) ? 0.0 : idle;
}

MetricStatus CPUStats::status() const { return metricStatusForCPUPercent(totalPercent); }

double MemoryStats::usedFraction() const {
  // Without this check a zero total would make the division return NaN or infinity.
  if (totalBytes == 0) return 0;
  return static_cast<double>(usedBytes) / static_cast<double>(totalBytes);
}

MetricStatus MemoryStats::status() const {
  switch (pressure) {
    case MemoryPressure::normal: return MetricStatus::normal;
    case MemoryPressure::warning: return MetricStatus::elevated;
    case MemoryPressure::critical: return MetricStatus::critical;
  }
  return MetricStatus::normal;
}

double VolumeStats::freeFraction() const {
  if (totalBytes == 0) return 0;
  return static_cast<double>(freeBytes) / static_cast<double>(totalBytes);
}

// Counts on the list having the boot volume first; nothing here looks for it by name.
std::optional<VolumeStats> DiskStats::bootVolume() const {
  if (volumes.empty()) return std::nullopt;
  return volumes.front();
}

MetricStatus BatteryStats::status() const {
  // On mains power even a charge of 5 reads normal. Below, the lower limit has to be tested first,
  // or a charge of 10 would already match the limit of 20.
  if (source == PowerSource::ac) return MetricStatus::normal;
  // NaN fails both comparisons and reads normal.
  if (percent <= 10) return MetricStatus::critical;
  if (percent <= 20) return MetricStatus::elevated;
  return MetricStatus::normal;
}

// If several readings share an id, the first one wins.
std::optional<double> SensorStats::temperature(std::string_view id) const {
  for (const auto& reading : temperatures)
    if (reading.id == id) return reading.celsius;
  return std::nullopt;
}

// ---- JSON ------------------------------------------------------------------------------
// Each record reads its keys in field order, so the first bad key is the one
// reported.

OMBRELITH_JSON_FIELDS(CoreCluster);
OMBRELITH_JSON_FIELDS(LoadAverage);
OMBRELITH_JSON_FIELDS(CPUStats);
OMBRELITH_JSON_FIELDS(MemoryStats);
OMBRELITH_JSON_FIELDS(VolumeStats);
OMBRELITH_JSON_FIELDS(DiskTotals);
OMBRELITH_JSON_FIELDS(DiskStats);
OMBRELITH_JSON_FIELDS(NetworkStats);
OMBRELITH_JSON_FIELDS(GPUStats);
OMBRELITH_JSON_FIELDS(BatteryStats);
OMBRELITH_JSON_FIELDS(TemperatureReading);
OMBRELITH_JSON_FIELDS(FanReading);
OMBRELITH_JSON_FIELDS(PeripheralBattery);
OMBRELITH_JSON_FIELDS(SensorStats);

OMBRELITH_JSON_FIELDS(SystemSample);

}  // namespace ombrelith::core
