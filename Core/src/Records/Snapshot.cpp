/*
 * Looks up figures in one moment's measurements, for a single process, an app or the whole
 * machine, and converts the snapshot to and from JSON. The value functions map a metric to an
 * optional number, where an empty result means that there is no figure, which is different from 0.
 * Ranking the apps builds on the per-app lookup, and the whole-machine lookup gets its two energy
 * metrics by summing over the apps.
 */
#include "Core/Records/Snapshot.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/NameOrder.h"
#include "Core/Foundation/TextCompare.h"

namespace ombrelith::core {

namespace {

// Widens a byte count to the type the lookups return; above 2^53 a double can no longer hold each
// whole number, so the lowest bits may be rounded.
std::optional<double> real(std::uint64_t value) { return static_cast<double>(value); }

}  // namespace

// ---- ProcessSample ---------------------------------------------------------------------

ProcessSample ProcessSample::withNetwork(std::optional<double> inBPS, std::optional<double> outBPS) const {
  ProcessSample copy = *this;
  copy.netInBPS = inBPS;
  copy.netOutBPS = outBPS;
  return copy;
}

// Memory yields a number for each process, because its byte count is a plain integer. The network
// figures are optional and are passed on as they are, so a process without them has no value
// instead of 0.
std::optional<double> ProcessSample::value(Metric metric) const {
  switch (metric) {
    case Metric::cpu: return cpuPercent;
    case Metric::memory: return real(footprintBytes);
    case Metric::energy: return energyMW;
    case Metric::diskRead: return diskReadBPS;
    case Metric::diskWrite: return diskWriteBPS;
    case Metric::netIn: return netInBPS;
    case Metric::netOut: return netOutBPS;
    case Metric::gpu: return gpuPercent;
    case Metric::energyImpact: return energyImpact;
    default: return std::nullopt;  // whole-machine metrics
  }
}

// ---- AppAggregate ----------------------------------------------------------------------

std::optional<double> AppAggregate::value(Metric metric) const {
  switch (metric) {
    case Metric::cpu: return cpuPercent;
    case Metric::memory: return real(memoryBytes);
    case Metric::energy: return energyMW;
    case Metric::diskRead: return diskReadBPS;
    case Metric::diskWrite: return diskWriteBPS;
    case Metric::netIn: return netInBPS;
    case Metric::netOut: return netOutBPS;
    case Metric::gpu: return gpuPercent;
    case Metric::energyImpact: return energyImpact;
    default: return std::nullopt;  // whole-machine metrics
  }
}

// Compares names without regard to case and falls back on the id, so that apps with equal names
// still come out in a fixed order.
bool AppAggregate::nameOrder(const AppAggregate& a, const AppAggregate& b) {
  const int byName = compareNamesIgnoringCase(a.app.name, b.app.name);
  if (byName != 0) return byName < 0;
  return canonicalLess(a.app.id, b.app.id);
}

// Sorts from the largest figure to the smallest and settles ties by nameOrder. Missing figures are
// ranked as -1, so a measured 0 still comes before them: figures of 0, none and 9 come out as 9,
// 0, none.
std::vector<AppAggregate> AppAggregate::ranked(std::vector<AppAggregate> apps,
                                               const std::function<std::optional<double>(const AppAggregate&)>& key) {
  // A NaN figure would make the order undefined, so it ranks as a missing one.
  constexpr double absent = -1;
  // Sorting pairs of figure and index means that key runs once per app, not once per comparison,
  // and that only small pairs are moved around during the sort.
  std::vector<std::pair<double, std::size_t>> keyed;
  keyed.reserve(apps.size());
  for (std::size_t i = 0; i < apps.size(); ++i) {
    const auto k = key(apps[i]);
    keyed.emplace_back(k && !std::isnan(*k) ? *k : absent, i);
  }
  // The comparison reads names through the indices, so the apps have to stay where they are until
  // the sort is done.
  std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& x, const auto& y) {
    if (x.first != y.first) return x.first > y.first;
    return nameOrder(apps[x.second], apps[y.second]);
  });
  std::vector<AppAggregate> out;
  out.reserve(apps.size());
  // Each index occurs once in the list, so no app is moved from twice.
  for (const auto& [k, i] : keyed) out.push_back(std::move(apps[i]));
  return out;
}

// ---- Snapshot ---------------------------------------------------------------------------

Snapshot::Snapshot(Date at, Duration interval, SystemSample system, std::vector<AppAggregate> apps,
                   std::vector<ProcessSample> processes, std::optional<std::int64_t> processCount,
                   std::set<std::int32_t> systemPIDs)
    : at(at),
      interval(interval),
      system(std::move(system)),
      apps(std::move(apps)),
      processes(std::move(processes)),
      processCount(processCount.value_or(static_cast<std::int64_t>(this->processes.size()))),
      systemPIDs(std::move(systemPIDs)) {}

// Works on a copy, because ranked takes its list by value, and leaves the snapshot unchanged. Apps
// without a figure are kept at the end: of three apps with one unmeasured, a limit of 2 returns
// the two measured ones and a limit of 5 returns all three.
std::vector<AppAggregate> Snapshot::topApps(Metric metric, std::int64_t limit) const {
  // Has to come before the unsigned casts below, where a limit of -1 would turn into a huge number
  // and let the whole ranking through.
  if (limit <= 0) return {};
  auto ranking = AppAggregate::ranked(apps, [metric](const AppAggregate& a) { return a.value(metric); });
  if (static_cast<std::uint64_t>(limit) < ranking.size()) ranking.resize(static_cast<std::size_t>(limit));
  return ranking;
}

// The total stays empty until an app with a reading turns up, which tells "nothing measured" apart
// from a measured 0. Readings of 300, none and 200 add up to 500.
std::optional<double> Snapshot::totalEnergyMW() const {
  std::optional<double> total;
  for (const auto& app : apps)
    if (app.energyMW) total = total.value_or(0) + *app.energyMW;
  return total;
}

// Follows the same rule as totalEnergyMW: apps without a figure are skipped, and the result is
// empty if none has one.
std::optional<double> Snapshot::totalEnergyImpact() const {
  std::optional<double> total;
  for (const auto& app : apps)
    if (app.energyImpact) total = total.value_or(0) + *app.energyImpact;
  return total;
}

// The GPU, sensor and battery records are optional, so each case checks that its record is there
// before reading it and gives no value when it is not.
std::optional<double> Snapshot::systemValue(Metric metric) const {
  switch (metric) {
    case Metric::cpu: return system.cpu.totalPercent;
    case Metric::memory: return real(system.memory.usedBytes);
    case Metric::energy: return totalEnergyMW();
    case Metric::diskRead: return system.disk.readBPS;
    case Metric::diskWrite: return system.disk.writeBPS;
    case Metric::netIn: return system.network.inBPS;
    case Metric::netOut: return system.network.outBPS;
    case Metric::gpu:
      if (!system.gpu) return std::nullopt;
      return system.gpu->utilizationPercent;
    case Metric::energyImpact: return totalEnergyImpact();
    case Metric::cpuTemperature:
      if (!system.sensors) return std::nullopt;
      return system.sensors->temperature("cpu");
    case Metric::gpuTemperature:
      if (!system.sensors) return std::nullopt;
      return system.sensors->temperature("gpu");
    case Metric::fanSpeed: {
      if (!system.sensors) return std::nullopt;
      // A NaN speed says nothing about the fastest fan, so it is passed over.
      std::optional<double> fastest;
      for (const auto& fan : system.sensors->fans)
        if (!std::isnan(fan.rpm) && (!fastest || fan.rpm > *fastest)) fastest = fan.rpm;
      return fastest;
    }
    case Metric::thermalPressure: return static_cast<double>(rank(system.thermal));
    case Metric::batteryLevel:
      if (!system.battery) return std::nullopt;
      return system.battery->percent;
    case Metric::memoryPressure: {
      // Turns the available level around so that a higher number means more pressure: 30 available
      // gives 70. Clamping comes first to keep the result between 0 and 100, so a level of 120
      // counts as 100 and gives 0.
      const std::int64_t level = std::clamp<std::int64_t>(system.memory.availableLevel, 0, 100);
      return static_cast<double>(100 - level);
    }
    case Metric::swapUsed: return real(system.memory.swapUsedBytes);
    case Metric::diskFree:
      if (system.disk.volumes.empty()) return std::nullopt;
      // Reads the first volume, the same one that DiskStats::bootVolume returns, so the order of
      // the list matters here.
      return real(system.disk.volumes.front().freeBytes);
    case Metric::onBattery:
      if (!system.battery) return std::nullopt;
      // As a number, the state can be averaged: samples of 1, 0, 0 and 1 give 0.5, the share taken
      // on battery.
      return system.battery->source == BatteryStats::PowerSource::battery ? 1.0 : 0.0;
    case Metric::powerDraw: {
      if (!system.battery) return std::nullopt;
      const auto& battery = *system.battery;
      // The system load is preferred whatever the power source, and is converted from watts to
      // milliwatts: 12.5 becomes 12500. The battery's own draw stands in for it only while the
      // machine runs on battery.
      if (battery.systemLoadWatts) return *battery.systemLoadWatts * 1000;
      if (battery.source == BatteryStats::PowerSource::battery && battery.powerDrawWatts)
        return *battery.powerDrawWatts * 1000;
      return std::nullopt;
    }
    case Metric::batteryTempCharging:
      // The one battery temperature is split over two metrics by the charging state, so at most
      // one of them has a value in a given snapshot.
      if (!system.battery || !system.battery->isCharging) return std::nullopt;
      return system.battery->temperatureCelsius;
    case Metric::batteryTempInUse:
      if (!system.battery || system.battery->isCharging) return std::nullopt;
      return system.battery->temperatureCelsius;
  }
  return std::nullopt;
}

// ---- JSON ---------------------------------------------------------------------------------

OMBRELITH_JSON_FIELDS(ProcessSample);
OMBRELITH_JSON_FIELDS(AppAggregate);

void toJSON(json::Value& out, const Snapshot& s, json::Encoder& e) {
  // systemPIDs stays in memory: it has no key.
  json::ObjectWriter(out, e)
      .field("at", s.at)
      .field("interval", s.interval)
      .field("system", s.system)
      .field("apps", s.apps)
      .field("processes", s.processes)
      .field("processCount", s.processCount);
}

// The system PIDs are not among the keys, so they do not survive writing and reading back; the
// decoded snapshot gets the constructor's default for them.
void fromJSON(const json::Value& in, Snapshot& s, json::Decoder& d) {
  json::ObjectReader o(in, d);
  auto at = o.required<Date>("at");
  auto interval = o.required<Duration>("interval");
  auto system = o.required<SystemSample>("system");
  auto apps = o.required<std::vector<AppAggregate>>("apps");
  auto processes = o.required<std::vector<ProcessSample>>("processes");
  // A snapshot written without a count counts its process list.
  auto processCount = o.optional<std::int64_t>("processCount");
  s = Snapshot(at, interval, std::move(system), std::move(apps), std::move(processes), processCount);
}

}  // namespace ombrelith::core
