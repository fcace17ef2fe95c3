#pragma once

// The whole machine's figures of one sampling tick: processor, memory, disk,
// network, graphics, battery, sensors, thermal state and uptime. Every record
// here is an immutable value built with all its fields; equality and hashing
// cover every field in order, and each has a JSON object form keyed by its
// field names.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/Metric.h"

namespace ombrelith::core {

// ---- Processor -----------------------------------------------------------------

// One group of like cores (a performance level).
struct CoreCluster {
  std::string name;                      // the performance level's name as the system reports it
  std::int64_t level = 0;                // 0 = the highest-performance cores
  std::vector<std::int64_t> coreIndexes;  // positions in CPUStats::perCorePercent
  double percent = 0;                    // mean busy percent of the cluster's cores

  friend bool operator==(const CoreCluster&, const CoreCluster&) = default;
};
OMBRELITH_RECORD(CoreCluster, name, level, coreIndexes, percent);

struct LoadAverage {
  double one = 0;
  double five = 0;
  double fifteen = 0;

  // Stands for the load averages whenever the system does not give all three.
  static constexpr LoadAverage zero() { return {0, 0, 0}; }

  friend bool operator==(const LoadAverage&, const LoadAverage&) = default;
};
OMBRELITH_RECORD(LoadAverage, one, five, fifteen);

// Whoever builds one from per-core readings keeps these relations: each core's
// figure is its user plus system share clamped to 0...100, userPercent and
// systemPercent are means over the cores, totalPercent is their sum clamped to
// 0...100, and a cluster's percent is the mean of its cores' figures.
struct CPUStats {
  double totalPercent = 0;
  double userPercent = 0;
  double systemPercent = 0;
  std::vector<double> perCorePercent;
  std::vector<CoreCluster> clusters;
  LoadAverage loadAverage;

  // 100 minus the total; 0 when that is negative or NaN (no upper clamp).
  double idlePercent() const;
  // Critical from 85 %, elevated from 50 %, else (also NaN) normal.
  MetricStatus status() const;

  friend bool operator==(const CPUStats&, const CPUStats&) = default;
};
OMBRELITH_RECORD(CPUStats, totalPercent, userPercent, systemPercent, perCorePercent, clusters, loadAverage);

// ---- Memory --------------------------------------------------------------------

// The system's memory-pressure level. Equatable only: it has no ordering.
enum class MemoryPressure { normal, warning, critical };

struct MemoryStats {
  std::uint64_t totalBytes = 0;
  std::uint64_t usedBytes = 0;  // app plus wired plus compressed
  std::uint64_t appBytes = 0;
  std::uint64_t wiredBytes = 0;
  std::uint64_t compressedBytes = 0;
  std::uint64_t cachedFilesBytes = 0;
  std::uint64_t swapUsedBytes = 0;
  MemoryPressure pressure = MemoryPressure::normal;
  std::int64_t availableLevel = 0;  // whole percent of memory the kernel reports as available

  // usedBytes / totalBytes, 0 when totalBytes is 0; not clamped.
  double usedFraction() const;
  // The pressure level one to one (warning reads elevated); the byte counts
  // play no part.
  MetricStatus status() const;

  friend bool operator==(const MemoryStats&, const MemoryStats&) = default;
};
OMBRELITH_RECORD(MemoryStats, totalBytes, usedBytes, appBytes, wiredBytes, compressedBytes, cachedFilesBytes,
                 swapUsedBytes, pressure, availableLevel);

// ---- Disk, network, graphics ------------------------------------------------------

// One mounted local volume.
struct VolumeStats {
  std::string id;    // the volume's UUID text, or its mount path when it has none
  std::string name;  // display name, or the last component of the mount path
  std::uint64_t totalBytes = 0;
  std::uint64_t freeBytes = 0;

  // freeBytes / totalBytes, 0 when totalBytes is 0; not clamped.
  double freeFraction() const;

  friend bool operator==(const VolumeStats&, const VolumeStats&) = default;
};
OMBRELITH_RECORD(VolumeStats, id, name, totalBytes, freeBytes);

// Cumulative counters of the machine's disks.
struct DiskTotals {
  std::uint64_t bytesRead = 0;
  std::uint64_t bytesWritten = 0;
  std::optional<std::uint64_t> reads;
  std::optional<std::uint64_t> writes;

  friend bool operator==(const DiskTotals&, const DiskTotals&) = default;
};
OMBRELITH_RECORD(DiskTotals, bytesRead, bytesWritten, reads, writes);

struct DiskStats {
  std::vector<VolumeStats> volumes;  // the boot volume first
  double readBPS = 0;
  double writeBPS = 0;
  std::optional<DiskTotals> totals;
  std::optional<double> readsPerSecond;
  std::optional<double> writesPerSecond;

  // The first volume, absent when there is none; whoever builds the record
  // puts the boot volume first.
  std::optional<VolumeStats> bootVolume() const;

  friend bool operator==(const DiskStats&, const DiskStats&) = default;
};
OMBRELITH_RECORD(DiskStats, volumes, readBPS, writeBPS, totals, readsPerSecond, writesPerSecond);

struct NetworkStats {
  double inBPS = 0;
  double outBPS = 0;
  std::optional<std::string> primaryInterface;  // the interface carrying the default route

  friend bool operator==(const NetworkStats&, const NetworkStats&) = default;
};
OMBRELITH_RECORD(NetworkStats, inBPS, outBPS, primaryInterface);

struct GPUStats {
  std::string name;
  double utilizationPercent = 0;
  std::optional<std::uint64_t> memoryInUseBytes;

  friend bool operator==(const GPUStats&, const GPUStats&) = default;
};
OMBRELITH_RECORD(GPUStats, name, utilizationPercent, memoryInUseBytes);

// ---- Battery, sensors, thermal state ----------------------------------------------

// The machine's own battery.
struct BatteryStats {
  enum class PowerSource { battery, ac };

  double percent = 0;
  bool isCharging = false;
  PowerSource source = PowerSource::battery;
  std::optional<Duration> timeRemaining;  // until empty on battery, until full on external power
  std::optional<std::int64_t> cycleCount;
  std::optional<double> maxCapacityPercent;
  std::optional<double> powerDrawWatts;   // what the battery delivers
  std::optional<double> systemLoadWatts;  // what the whole machine draws
  std::optional<double> adapterWatts;     // rated power of the adapter, on external power only
  std::optional<double> temperatureCelsius;
  std::optional<double> adapterInputWatts;  // taken from the adapter, on external power only

  // Normal on external power whatever the charge; on battery critical at 10 %
  // or less, elevated at 20 % or less, else (also NaN) normal.
  MetricStatus status() const;

  friend bool operator==(const BatteryStats&, const BatteryStats&) = default;
};
OMBRELITH_RECORD(BatteryStats, percent, isCharging, source, timeRemaining, cycleCount, maxCapacityPercent,
                 powerDrawWatts, systemLoadWatts, adapterWatts, temperatureCelsius, adapterInputWatts);

struct TemperatureReading {
  std::string id;  // "cpu" and "gpu" are the ones looked up by metric
  std::string name;
  double celsius = 0;

  friend bool operator==(const TemperatureReading&, const TemperatureReading&) = default;
};
OMBRELITH_RECORD(TemperatureReading, id, name, celsius);

struct FanReading {
  std::int64_t id = 0;
  double rpm = 0;
  std::optional<double> minRPM;
  std::optional<double> maxRPM;

  friend bool operator==(const FanReading&, const FanReading&) = default;
};
OMBRELITH_RECORD(FanReading, id, rpm, minRPM, maxRPM);

// An accessory's battery.
struct PeripheralBattery {
  enum class Kind { airPods, mouse, keyboard, trackpad, other };

  std::string id;
  std::string name;
  Kind kind = Kind::other;
  double percent = 0;

  friend bool operator==(const PeripheralBattery&, const PeripheralBattery&) = default;
};
OMBRELITH_RECORD(PeripheralBattery, id, name, kind, percent);

struct SensorStats {
  std::vector<TemperatureReading> temperatures;  // in the reader's order
  std::vector<FanReading> fans;
  std::vector<PeripheralBattery> peripherals;

  // The celsius of the first reading whose id matches exactly; a later
  // reading with the same id is never returned.
  std::optional<double> temperature(std::string_view id) const;

  friend bool operator==(const SensorStats&, const SensorStats&) = default;
};
OMBRELITH_RECORD(SensorStats, temperatures, fans, peripherals);

// The system's thermal state, ordered nominal < fair < serious < critical.
enum class ThermalPressure { nominal, fair, serious, critical };

// 0 nominal to 3 critical: the thermal-pressure metric.
constexpr std::int64_t rank(ThermalPressure pressure) { return static_cast<std::int64_t>(pressure); }

// ---- The whole sample ---------------------------------------------------------------

struct SystemSample {
  CPUStats cpu;
  MemoryStats memory;
  DiskStats disk;
  NetworkStats network;
  std::optional<GPUStats> gpu;          // absent when the graphics reader gives nothing
  std::optional<BatteryStats> battery;  // absent on a machine without one
  std::optional<SensorStats> sensors;   // absent when not read this tick
  ThermalPressure thermal = ThermalPressure::nominal;
  Duration uptime{};

  friend bool operator==(const SystemSample&, const SystemSample&) = default;
};
OMBRELITH_RECORD(SystemSample, cpu, memory, disk, network, gpu, battery, sensors, thermal, uptime);

OMBRELITH_JSON_CODING(CoreCluster);
OMBRELITH_JSON_CODING(LoadAverage);
OMBRELITH_JSON_CODING(CPUStats);
OMBRELITH_JSON_CODING(MemoryStats);
OMBRELITH_JSON_CODING(VolumeStats);
OMBRELITH_JSON_CODING(DiskTotals);
OMBRELITH_JSON_CODING(DiskStats);
OMBRELITH_JSON_CODING(NetworkStats);
OMBRELITH_JSON_CODING(GPUStats);
OMBRELITH_JSON_CODING(BatteryStats);
OMBRELITH_JSON_CODING(TemperatureReading);
OMBRELITH_JSON_CODING(FanReading);
OMBRELITH_JSON_CODING(PeripheralBattery);
OMBRELITH_JSON_CODING(SensorStats);
OMBRELITH_JSON_CODING(SystemSample);

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::MemoryPressure> {
  using P = ombrelith::core::MemoryPressure;
  static constexpr std::array<std::pair<P, std::string_view>, 3> values{
      {{P::normal, "normal"}, {P::warning, "warning"}, {P::critical, "critical"}}};
};

template <>
struct ombrelith::core::EnumCases<ombrelith::core::BatteryStats::PowerSource> {
  using S = ombrelith::core::BatteryStats::PowerSource;
  static constexpr std::array<std::pair<S, std::string_view>, 2> values{{{S::battery, "battery"}, {S::ac, "ac"}}};
};

template <>
struct ombrelith::core::EnumCases<ombrelith::core::PeripheralBattery::Kind> {
  using K = ombrelith::core::PeripheralBattery::Kind;
  static constexpr std::array<std::pair<K, std::string_view>, 5> values{{{K::airPods, "airPods"},
                                                                         {K::mouse, "mouse"},
                                                                         {K::keyboard, "keyboard"},
                                                                         {K::trackpad, "trackpad"},
                                                                         {K::other, "other"}}};
};

template <>
struct ombrelith::core::EnumCases<ombrelith::core::ThermalPressure> {
  using T = ombrelith::core::ThermalPressure;
  static constexpr std::array<std::pair<T, std::string_view>, 4> values{
      {{T::nominal, "nominal"}, {T::fair, "fair"}, {T::serious, "serious"}, {T::critical, "critical"}}};
};

// Hashes combine the same fields equality compares, in the same order; cases
// with text forms are hashed through their text.
