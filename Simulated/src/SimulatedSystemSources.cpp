/*
 * Makes up system readings instead of asking the machine. The sampling sources take the next tick
 * under their mutex, turn it into a fraction with a `Wander` or a plain formula, and scale that to
 * the units of the result, so readings advance per call and not with elapsed time. The accessory
 * source goes by the hour of the day instead. The crash, update and report lists keep no tick:
 * they date fixed rows back from the clock's present and filter them by `since`.
 */
#include "Simulated/SimulatedSystemSources.h"

#include <algorithm>
#include <cmath>

#include "Simulated/SimulatedNames.h"

namespace ombrelith::simulated {

namespace {

// Core i gets seed + 1 + i, because the processor source uses the plain seed for its overall
// wander; no core then shares that seed. A count of zero or less gives an empty list.
std::vector<Wander> coreWanders(std::uint64_t seed, std::int64_t coreCount) {
  std::vector<Wander> wanders;
  for (std::int64_t i = 0; i < coreCount; ++i)
    wanders.push_back(Wander::make(seed + 1 + static_cast<std::uint64_t>(i), 0.0, 0.1, 0.01));
  return wanders;
}

// A fraction of a whole figure as a byte count; a fraction outside 0 ... 1
// (or not a number) is cut to it first.
std::uint64_t fractionOfBytes(double fraction, std::uint64_t whole) {
  // Written as a negated test because a NaN fails every comparison; converting a NaN or a negative
  // number to an unsigned integer would be undefined.
  if (!(fraction >= 0)) return 0;
  // Returning the whole directly avoids the trip through double and keeps the result from passing
  // it.
  if (fraction >= 1) return whole;
  return static_cast<std::uint64_t>(fraction * static_cast<double>(whole));
}

// The ids, names and kinds are shared by the sensor and accessory sources, so both describe the
// same two devices; just the headphones' charge is left to the caller.
std::vector<core::PeripheralBattery> simulatedAccessories(double headphonesPercent) {
  using K = core::PeripheralBattery::Kind;
  return {{"headphones", "WH-1000XM5", K::airPods, headphonesPercent}, {"mouse", "MX Master 3S", K::mouse, 45}};
}

core::Date secondsBefore(core::Date now, double seconds) { return now - core::ReferenceClock::duration(seconds); }

}  // namespace

const core::CPUTopology& simulatedTopology() {
  // Never destroyed: a read still running at exit may copy it.
  static const auto& topology = *new core::CPUTopology(
      core::CPUTopology::fromPerfLevels({{std::string(SimulatedNames::coreLevel), SimulatedNames::logicalCPUs}}));
  return topology;
}

// ---- Processor ---------------------------------------------------------------

SimulatedCPUSource::SimulatedCPUSource(std::uint64_t seed, core::CPUTopology topology)
    : topology_(std::move(topology)),
      overall_(Wander::make(seed, 0.2, 0.12, 0.03)),
      perCore_(coreWanders(seed, topology_.coreCount())) {}

// One overall load is drawn per tick, and each core departs from it by its own wander. The lock
// covers the whole calculation, so the overall value and all cores belong to the same tick.
std::expected<core::CPUStats, core::SamplingError> SimulatedCPUSource::read() {
  std::lock_guard lock(mutex_);
  const std::int64_t t = tick_++;
  const double o = overall_.value(t);
  // Marks the cores of level 0, which get the larger factor below. Indexes outside the list are
  // ignored, so an odd topology cannot write past its end.
  std::vector<bool> topLevel(perCore_.size(), false);
  for (const auto& level : topology_.levels) {
    if (level.level != 0) continue;
    for (auto index : level.coreIndexes)
      if (index >= 0 && static_cast<std::size_t>(index) < topLevel.size())
        topLevel[static_cast<std::size_t>(index)] = true;
  }
  // With cores of one kind every core takes its even share; with several
  // kinds the fastest take more of the work.
  const bool severalKinds = topology_.levels.size() > 1;
  std::vector<core::CoreUsage> perCore;
  perCore.reserve(perCore_.size());
  for (std::size_t i = 0; i < perCore_.size(); ++i) {
    const double factor = !severalKinds ? 1.0 : topLevel[i] ? 1.3 : 0.8;
    // Taking 0.05 off lets a core's wander pull it below the shared load as well as above. With
    // one kind of core, o = 0.2 and a core value of 0.08 give 0.23, so 23 %, split into 15.64 and
    // 7.36.
    double x = o * factor + (perCore_[i].value(t) - 0.05);
    // The negated test turns a NaN into 0 along with negative values; the next line caps the top
    // at 100 %.
    if (!(x >= 0)) x = 0;
    x = std::min(x, 1.0) * 100;
    perCore.push_back({0.68 * x, 0.32 * x});
  }
  // Load grows with the number of cores: o = 0.2 on ten cores gives 1.2, followed by 1.08 and
  // 0.96.
  const double l = o * static_cast<double>(topology_.coreCount()) * 0.6;
  return core::aggregateCPUStats(perCore, topology_, core::LoadAverage{l, 0.9 * l, 0.8 * l});
}

// ---- Memory --------------------------------------------------------------------

SimulatedMemorySource::SimulatedMemorySource(std::uint64_t seed) : wander_(Wander::make(seed, 0.55, 0.08, 0)) {}

std::expected<core::MemoryStats, core::SamplingError> SimulatedMemorySource::read() {
  std::lock_guard lock(mutex_);
  return stats(wander_.value(tick_++));
}

// Derives every figure from the one fraction `a`, so the parts agree with each other. A value of
// 0.72 already shows swap in use while pressure is still normal; 0.8 gives swap and a warning.
core::MemoryStats SimulatedMemorySource::stats(double a) {
  const std::uint64_t total = simulatedMemoryBytes;
  const std::uint64_t used = fractionOfBytes(a, total);
  const std::uint64_t wired = used / 5;
  const std::uint64_t compressed = used / 10;
  core::MemoryStats memory;
  memory.totalBytes = total;
  memory.usedBytes = used;
  // Taken as the remainder, so that the three parts add up to the used bytes despite integer
  // division: 101 used bytes give 20 wired, 10 compressed and 71 for apps.
  memory.appBytes = used - wired - compressed;
  memory.wiredBytes = wired;
  memory.compressedBytes = compressed;
  // The unsigned subtraction relies on `used` not exceeding `total`, which is why the fraction is
  // cut before it becomes bytes.
  memory.cachedFilesBytes = (total - used) / 2;
  memory.swapUsedBytes = a > 0.7 ? 1'200'000'000 : 0;
  memory.pressure = a > 0.9    ? core::MemoryPressure::critical
                    : a > 0.75 ? core::MemoryPressure::warning
                               : core::MemoryPressure::normal;
  // Cut to 0 ... 1 first, so the conversion to an integer is always defined.
  memory.availableLevel = static_cast<std::int64_t>((1 - std::clamp(std::isnan(a) ? 0.0 : a, 0.0, 1.0)) * 100);
  return memory;
}

// ---- Disk ------------------------------------------------------------------------

SimulatedDiskSource::SimulatedDiskSource(std::uint64_t seed)
    : read_(Wander::make(seed, 0.08, 0.06, 0.04)), write_(Wander::make(seed + 1, 0.05, 0.04, 0.03)) {}

// Rates and running totals share a tick but are worked out separately: the rates wander, while the
// totals grow by fixed amounts per tick. A change to one does not carry over to the other.
std::expected<core::DiskStats, core::SamplingError> SimulatedDiskSource::read() {
  std::lock_guard lock(mutex_);
  const std::int64_t t = tick_++;
  const auto steps = static_cast<std::uint64_t>(t);
  const double r = read_.value(t) * 120'000'000;
  const double w = write_.value(t) * 80'000'000;
  core::DiskStats disk;
  disk.volumes = {{"/", std::string(SimulatedNames::rootLabel), 994'000'000'000, 412'300'000'000},
                  {std::string(SimulatedNames::archivePath), "Archive", 2'000'000'000'000, 1'310'000'000'000}};
  disk.readBPS = r;
  disk.writeBPS = w;
  disk.totals = core::DiskTotals{972'790'000'000 + 9'000'000 * steps, 1'090'000'000'000 + 4'000'000 * steps,
                                 33'143'868 + 180 * steps, 56'922'471 + 240 * steps};
  // Operations follow from the byte rate through a fixed size per operation. A read value of 0.08
  // is 9,600,000 bytes per second, which makes 200 reads.
  disk.readsPerSecond = r / 48'000;
  disk.writesPerSecond = w / 36'000;
  return disk;
}

// ---- Network and graphics ------------------------------------------------------------

SimulatedNetworkSource::SimulatedNetworkSource(std::uint64_t seed)
    : down_(Wander::make(seed, 0.1, 0.08, 0.05)), up_(Wander::make(seed + 1, 0.04, 0.03, 0.02)) {}

// Draws both directions under one lock, so they come from the same tick and concurrent readers
// each get a tick of their own. `read` does the scaling after the lock is released.
SimulatedNetworkSource::Values SimulatedNetworkSource::nextValues() {
  std::lock_guard lock(mutex_);
  const std::int64_t t = tick_++;
  return {down_.value(t), up_.value(t)};
}

std::expected<core::NetworkStats, core::SamplingError> SimulatedNetworkSource::read() {
  const Values v = nextValues();
  return core::NetworkStats{v.down * 12'000'000, v.up * 3'000'000, std::string(SimulatedNames::wifiInterface)};
}

SimulatedGPUSource::SimulatedGPUSource(std::uint64_t seed) : wander_(Wander::make(seed, 0.12, 0.1, 0.04)) {}

// Advances the tick, so a call made just to look at the value also moves the next reading on.
double SimulatedGPUSource::nextValue() {
  std::lock_guard lock(mutex_);
  return wander_.value(tick_++);
}

std::expected<std::optional<core::GPUStats>, core::SamplingError> SimulatedGPUSource::read() {
  return core::GPUStats{simulatedGPUName, nextValue() * 100, simulatedGPUMemoryBytes};
}

// ---- Battery and sensors ----------------------------------------------------------------

std::expected<std::optional<core::BatteryStats>, core::SamplingError> SimulatedBatterySource::read() {
  std::lock_guard lock(mutex_);
  const std::int64_t t = tick_++;
  // The missing battery is an empty value, not an error. The tick has already moved on by then.
  if (!hasBattery_) return std::optional<core::BatteryStats>{};
  return stats(t);
}

// The charge falls by 0.1 per tick from 84 % and stops at 20 % from tick 640 on. The remaining
// time follows it in proportion: 84 % gives 19,800 seconds, 42 % gives 9,900.
core::BatteryStats SimulatedBatterySource::stats(std::int64_t tick) {
  const double p = std::max(84 - 0.1 * static_cast<double>(tick), 20.0);
  core::BatteryStats battery;
  battery.percent = p;
  battery.isCharging = false;
  battery.source = core::BatteryStats::PowerSource::battery;
  // Whole seconds: the integer part of the share of 5.5 hours at 84 %.
  battery.timeRemaining = std::chrono::seconds(static_cast<std::int64_t>(p / 84 * 5.5 * 3600));
  battery.cycleCount = 212;
  battery.maxCapacityPercent = 96;
  battery.powerDrawWatts = 11.4;
  battery.temperatureCelsius = 29.5;
  return battery;
}

SimulatedSensorSource::SimulatedSensorSource(std::uint64_t seed, bool hasFans)
    : wander_(Wander::make(seed, 0.4, 0.15, 0.02)), hasFans_(hasFans) {}

// A single value moves temperatures and fan together. At a = 0.4 the processor reads 58 degrees,
// the graphics 51 and the fan 2,400.
std::expected<core::SensorStats, core::SamplingError> SimulatedSensorSource::read() {
  std::lock_guard lock(mutex_);
  const double a = wander_.value(tick_++);
  core::SensorStats sensors;
  sensors.temperatures = {{"cpu", "CPU", 38 + 50 * a}, {"gpu", "GPU", 35 + 40 * a}};
  if (hasFans_) sensors.fans = {{0, 1200 + 3000 * a, 1200.0, 5800.0}};
  sensors.peripherals = simulatedAccessories(70);
  return sensors;
}

SimulatedPeripheralSource::SimulatedPeripheralSource(const core::WallClock& clock, core::LocalCalendar calendar)
    : clock_(clock), calendar_(std::move(calendar)) {}

// The charge depends on the local hour alone, so it starts each day at 100 and repeated calls
// within an hour agree: 51 at 14 o'clock, 19.5 at 23.
std::vector<core::PeripheralBattery> SimulatedPeripheralSource::batteries() {
  std::lock_guard lock(mutex_);
  const int hour = calendar_.parts(clock_.now()).hour;
  return simulatedAccessories(std::max(100 - 3.5 * hour, 10.0));
}

// ---- Reports and updates ------------------------------------------------------------------

std::vector<core::CrashReport> SimulatedCrashReports::reports(core::Date since) {
  using K = core::CrashReport::Kind;
  using SimulatedNames::browser;
  using SimulatedNames::ide;
  // Read once, so that all rows are dated from the same present. They lie 5 hours, 2 days and 3
  // days back.
  const core::Date now = clock_.now();
  const std::vector<core::CrashReport> all{
      {"1", secondsBefore(now, 18'000), std::string(ide.name), std::string(ide.id), K::crash, "/dev/null",
       std::nullopt},
      {"2", secondsBefore(now, 172'800), std::string(ide.name), std::string(ide.id), K::crash, "/dev/null",
       std::nullopt},
      {"3", secondsBefore(now, 259'200), std::string(browser.name), std::string(browser.id), K::hang, "/dev/null",
       std::nullopt},
  };
  std::vector<core::CrashReport> answer;
  // A report dated exactly at `since` is kept. Asking for the last day returns just the first row.
  std::ranges::copy_if(all, std::back_inserter(answer), [&](const auto& report) { return report.at >= since; });
  return answer;
}

std::vector<core::PendingUpdate> SimulatedSoftwareUpdates::pendingUpdates() { return {{"Debian GNU/Linux", "12.9"}}; }

std::vector<core::InstalledUpdate> SimulatedSoftwareUpdates::installedUpdates(
    const std::vector<core::AppIdentity>& apps, core::Date since) {
  const core::Date now = clock_.now();
  std::vector<core::InstalledUpdate> all;
  // The app row borrows the caller's first app, so it refers to one the caller knows; an empty
  // list has no front element and leaves just the system row.
  if (!apps.empty()) all.push_back({apps.front(), apps.front().name, "16.2", secondsBefore(now, 259'200)});
  // The point release before the pending one, under the system's own name
  // (the live reader names it from os-release).
  all.push_back({std::nullopt, "Debian GNU/Linux", "12.8", secondsBefore(now, 864'000)});
  std::vector<core::InstalledUpdate> answer;
  std::ranges::copy_if(all, std::back_inserter(answer),
                       [&](const auto& update) { return update.installedAt >= since; });
  return answer;
}

// The rows lie 2, 4 and 6 days back, newest first, and the copy keeps that order. A `since` five
// days ago returns the first two.
std::vector<core::MacReport> SimulatedMacReports::reports(core::Date since) {
  using R = core::MacReport;
  const core::Date now = clock_.now();
  const std::vector<R> all{
      {"sim-writes", secondsBefore(now, 172'800), R::DiskWrites{137'000'000'000, 11'400}, "chrome", "google-chrome",
       "/dev/null", 1},
      {"sim-spotlight", secondsBefore(now, 345'600), R::DiskWrites{8'600'000'000, 55'000},
       std::string(SimulatedNames::indexer), std::string(SimulatedNames::indexerID), "/dev/null", 1},
      {"sim-memory", secondsBefore(now, 518'400), R::MemoryKill{}, std::string(SimulatedNames::browser.name),
       std::nullopt, "/dev/null", 1},
  };
  std::vector<R> answer;
  std::ranges::copy_if(all, std::back_inserter(answer), [&](const auto& report) { return report.at >= since; });
  return answer;
}

}  // namespace ombrelith::simulated
