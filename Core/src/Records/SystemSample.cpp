#include "Core/Records/SystemSample.h"

#include <cmath>

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

// ---- Derived figures ---------------------------------------------------------------

double CPUStats::idlePercent() const {
  const double idle = 100.0 - totalPercent;
  return (std::isnan(idle) || idle < 0) ? 0.0 : idle;
}

MetricStatus CPUStats::status() const { return metricStatusForCPUPercent(totalPercent); }

double MemoryStats::usedFraction() const {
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

std::optional<VolumeStats> DiskStats::bootVolume() const {
  if (volumes.empty()) return std::nullopt;
  return volumes.front();
}

MetricStatus BatteryStats::status() const {
  if (source == PowerSource::ac) return MetricStatus::normal;
  // NaN fails both comparisons and reads normal.
  if (percent <= 10) return MetricStatus::critical;
  if (percent <= 20) return MetricStatus::elevated;
  return MetricStatus::normal;
}

std::optional<double> SensorStats::temperature(std::string_view id) const {
  for (const auto& reading : temperatures)
    if (reading.id == id) return reading.celsius;
  return std::nullopt;
}

// ---- JSON ------------------------------------------------------------------------------
// Every reader below builds its record in field order from one braced list,
// which C++ evaluates left to right, so the first bad key is the one reported.

void toJSON(json::Value& out, const CoreCluster& v, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("name", v.name)
      .field("level", v.level)
      .field("coreIndexes", v.coreIndexes)
      .field("percent", v.percent);
}

void fromJSON(const json::Value& in, CoreCluster& v, json::Decoder& d) {
  json::ObjectReader o(in, d);
  v = CoreCluster{o.required<std::string>("name"), o.required<std::int64_t>("level"),
                  o.required<std::vector<std::int64_t>>("coreIndexes"), o.required<double>("percent")};
}

void toJSON(json::Value& out, const LoadAverage& v, json::Encoder& e) {
  json::ObjectWriter(out, e).field("one", v.one).field("five", v.five).field("fifteen", v.fifteen);
}

void fromJSON(const json::Value& in, LoadAverage& v, json::Decoder& d) {
  json::ObjectReader o(in, d);
  v = LoadAverage{o.required<double>("one"), o.required<double>("five"), o.required<double>("fifteen")};
}

void toJSON(json::Value& out, const CPUStats& v, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("totalPercent", v.totalPercent)
      .field("userPercent", v.userPercent)
      .field("systemPercent", v.systemPercent)
      .field("perCorePercent", v.perCorePercent)
      .field("clusters", v.clusters)
      .field("loadAverage", v.loadAverage);
}

void fromJSON(const json::Value& in, CPUStats& v, json::Decoder& d) {
  json::ObjectReader o(in, d);
  v = CPUStats{o.required<double>("totalPercent"),
               o.required<double>("userPercent"),
               o.required<double>("systemPercent"),
               o.required<std::vector<double>>("perCorePercent"),
               o.required<std::vector<CoreCluster>>("clusters"),
               o.required<LoadAverage>("loadAverage")};
}

void toJSON(json::Value& out, const MemoryStats& v, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("totalBytes", v.totalBytes)
      .field("usedBytes", v.usedBytes)
      .field("appBytes", v.appBytes)
      .field("wiredBytes", v.wiredBytes)
      .field("compressedBytes", v.compressedBytes)
      .field("cachedFilesBytes", v.cachedFilesBytes)
      .field("swapUsedBytes", v.swapUsedBytes)
      .field("pressure", v.pressure)
      .field("availableLevel", v.availableLevel);
}

void fromJSON(const json::Value& in, MemoryStats& v, json::Decoder& d) {
  json::ObjectReader o(in, d);
  v = MemoryStats{o.required<std::uint64_t>("totalBytes"),      o.required<std::uint64_t>("usedBytes"),
                  o.required<std::uint64_t>("appBytes"),        o.required<std::uint64_t>("wiredBytes"),
                  o.required<std::uint64_t>("compressedBytes"), o.required<std::uint64_t>("cachedFilesBytes"),
                  o.required<std::uint64_t>("swapUsedBytes"),   o.required<MemoryPressure>("pressure"),
                  o.required<std::int64_t>("availableLevel")};
}

void toJSON(json::Value& out, const VolumeStats& v, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("id", v.id)
      .field("name", v.name)
      .field("totalBytes", v.totalBytes)
      .field("freeBytes", v.freeBytes);
}

void fromJSON(const json::Value& in, VolumeStats& v, json::Decoder& d) {
  json::ObjectReader o(in, d);
  v = VolumeStats{o.required<std::string>("id"), o.required<std::string>("name"),
                  o.required<std::uint64_t>("totalBytes"), o.required<std::uint64_t>("freeBytes")};
}

void toJSON(json::Value& out, const DiskTotals& v, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("bytesRead", v.bytesRead)
      .field("bytesWritten", v.bytesWritten)
      .field("reads", v.reads)
      .field("writes", v.writes);
}

void fromJSON(const json::Value& in, DiskTotals& v, json::Decoder& d) {
  json::ObjectReader o(in, d);
  v = DiskTotals{o.required<std::uint64_t>("bytesRead"), o.required<std::uint64_t>("bytesWritten"),
                 o.optional<std::uint64_t>("reads"), o.optional<std::uint64_t>("writes")};
}

void toJSON(json::Value& out, const DiskStats& v, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("volumes", v.volumes)
      .field("readBPS", v.readBPS)
      .field("writeBPS", v.writeBPS)
      .field("totals", v.totals)
      .field("readsPerSecond", v.readsPerSecond)
      .field("writesPerSecond", v.writesPerSecond);
}

void fromJSON(const json::Value& in, DiskStats& v, json::Decoder& d) {
  json::ObjectReader o(in, d);
  v = DiskStats{o.required<std::vector<VolumeStats>>("volumes"), o.required<double>("readBPS"),
                o.required<double>("writeBPS"),                  o.optional<DiskTotals>("totals"),
                o.optional<double>("readsPerSecond"),            o.optional<double>("writesPerSecond")};
}

void toJSON(json::Value& out, const NetworkStats& v, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("inBPS", v.inBPS)
      .field("outBPS", v.outBPS)
      .field("primaryInterface", v.primaryInterface);
}

void fromJSON(const json::Value& in, NetworkStats& v, json::Decoder& d) {
  json::ObjectReader o(in, d);
  v = NetworkStats{o.required<double>("inBPS"), o.required<double>("outBPS"),
                   o.optional<std::string>("primaryInterface")};
}

void toJSON(json::Value& out, const GPUStats& v, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("name", v.name)
      .field("utilizationPercent", v.utilizationPercent)
      .field("memoryInUseBytes", v.memoryInUseBytes);
}

void fromJSON(const json::Value& in, GPUStats& v, json::Decoder& d) {
  json::ObjectReader o(in, d);
  v = GPUStats{o.required<std::string>("name"), o.required<double>("utilizationPercent"),
               o.optional<std::uint64_t>("memoryInUseBytes")};
}

void toJSON(json::Value& out, const BatteryStats& v, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("percent", v.percent)
      .field("isCharging", v.isCharging)
      .field("source", v.source)
      .field("timeRemaining", v.timeRemaining)
      .field("cycleCount", v.cycleCount)
      .field("maxCapacityPercent", v.maxCapacityPercent)
      .field("powerDrawWatts", v.powerDrawWatts)
      .field("systemLoadWatts", v.systemLoadWatts)
      .field("adapterWatts", v.adapterWatts)
      .field("temperatureCelsius", v.temperatureCelsius)
      .field("adapterInputWatts", v.adapterInputWatts);
}

void fromJSON(const json::Value& in, BatteryStats& v, json::Decoder& d) {
  json::ObjectReader o(in, d);
  v = BatteryStats{o.required<double>("percent"),
                   o.required<bool>("isCharging"),
                   o.required<BatteryStats::PowerSource>("source"),
                   o.optional<Duration>("timeRemaining"),
                   o.optional<std::int64_t>("cycleCount"),
                   o.optional<double>("maxCapacityPercent"),
                   o.optional<double>("powerDrawWatts"),
                   o.optional<double>("systemLoadWatts"),
                   o.optional<double>("adapterWatts"),
                   o.optional<double>("temperatureCelsius"),
                   o.optional<double>("adapterInputWatts")};
}

void toJSON(json::Value& out, const TemperatureReading& v, json::Encoder& e) {
  json::ObjectWriter(out, e).field("id", v.id).field("name", v.name).field("celsius", v.celsius);
}

void fromJSON(const json::Value& in, TemperatureReading& v, json::Decoder& d) {
  json::ObjectReader o(in, d);
  v = TemperatureReading{o.required<std::string>("id"), o.required<std::string>("name"),
                         o.required<double>("celsius")};
}

void toJSON(json::Value& out, const FanReading& v, json::Encoder& e) {
  json::ObjectWriter(out, e).field("id", v.id).field("rpm", v.rpm).field("minRPM", v.minRPM).field("maxRPM", v.maxRPM);
}

void fromJSON(const json::Value& in, FanReading& v, json::Decoder& d) {
  json::ObjectReader o(in, d);
  v = FanReading{o.required<std::int64_t>("id"), o.required<double>("rpm"), o.optional<double>("minRPM"),
                 o.optional<double>("maxRPM")};
}

void toJSON(json::Value& out, const PeripheralBattery& v, json::Encoder& e) {
  json::ObjectWriter(out, e).field("id", v.id).field("name", v.name).field("kind", v.kind).field("percent", v.percent);
}

void fromJSON(const json::Value& in, PeripheralBattery& v, json::Decoder& d) {
  json::ObjectReader o(in, d);
  v = PeripheralBattery{o.required<std::string>("id"), o.required<std::string>("name"),
                        o.required<PeripheralBattery::Kind>("kind"), o.required<double>("percent")};
}

void toJSON(json::Value& out, const SensorStats& v, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("temperatures", v.temperatures)
      .field("fans", v.fans)
      .field("peripherals", v.peripherals);
}

void fromJSON(const json::Value& in, SensorStats& v, json::Decoder& d) {
  json::ObjectReader o(in, d);
  v = SensorStats{o.required<std::vector<TemperatureReading>>("temperatures"),
                  o.required<std::vector<FanReading>>("fans"),
                  o.required<std::vector<PeripheralBattery>>("peripherals")};
}

void toJSON(json::Value& out, const SystemSample& v, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("cpu", v.cpu)
      .field("memory", v.memory)
      .field("disk", v.disk)
      .field("network", v.network)
      .field("gpu", v.gpu)
      .field("battery", v.battery)
      .field("sensors", v.sensors)
      .field("thermal", v.thermal)
      .field("uptime", v.uptime);
}

void fromJSON(const json::Value& in, SystemSample& v, json::Decoder& d) {
  json::ObjectReader o(in, d);
  v = SystemSample{o.required<CPUStats>("cpu"),           o.required<MemoryStats>("memory"),
                   o.required<DiskStats>("disk"),         o.required<NetworkStats>("network"),
                   o.optional<GPUStats>("gpu"),           o.optional<BatteryStats>("battery"),
                   o.optional<SensorStats>("sensors"),    o.required<ThermalPressure>("thermal"),
                   o.required<Duration>("uptime")};
}

}  // namespace ombrelith::core
