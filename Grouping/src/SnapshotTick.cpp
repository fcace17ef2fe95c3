// One tick of the snapshot sampler: every system-wide source in a fixed
// order, each replaced by a fixed fallback when it fails; the sensors when
// they are due; a process pass when one is due; and the snapshot assembled
// from this tick's figures and the last pass.

#include <algorithm>
#include <chrono>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "Core/Devices/CPUTopology.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Log.h"
#include "Grouping/AppAggregation.h"
#include "Grouping/SnapshotSampler.h"
#include "Sampling/EnergyCoefficientsLoader.h"
#include "Sampling/ProcessMath.h"
#include "SnapshotSamplerImpl.h"

namespace ombrelith::grouping {

namespace {

using core::Duration;

// What stands in for a source that fails. The snapshot still comes, with
// zero figures where nothing could be read.
core::CPUStats cpuFallback() { return core::aggregateCPUStats({}, core::CPUTopology{}, core::LoadAverage::zero()); }

core::MemoryStats memoryFallback() {
  core::MemoryStats memory;
  memory.pressure = core::MemoryPressure::normal;
  memory.availableLevel = 100;
  return memory;
}

core::DiskStats diskFallback() {
  core::DiskStats disk;
  disk.totals = core::DiskTotals{0, 0, 0, 0};
  return disk;
}

template <class Source, class Fallback>
auto readOr(const std::shared_ptr<Source>& source, Fallback fallback) -> decltype(fallback()) {
  if (!source) return fallback();
  auto read = source->read();
  return read ? std::move(*read) : fallback();
}

template <class Source>
auto readOptional(const std::shared_ptr<Source>& source) -> std::remove_cvref_t<decltype(*source->read())> {
  if (!source) return std::nullopt;
  auto read = source->read();
  return read ? std::move(*read) : std::nullopt;
}

Duration between(SnapshotSampler::Instant from, SnapshotSampler::Instant to) {
  return std::chrono::duration_cast<Duration>(to - from);
}

// Only a real rate counts: the network figures hold a zero rate for every
// process of the user, and those must not keep a skipped system process.
bool hasTraffic(const sampling::ProcessNetworkMath::Rates* rates, std::int32_t pid) {
  if (!rates) return false;
  auto found = rates->find(pid);
  return found != rates->end() && (found->second.inBPS > 0 || found->second.outBPS > 0);
}

bool showsNothing(const core::ProcessReading& r) {
  return !r.isComplete && r.cpuTime == Duration::zero() && r.footprintBytes == 0 && r.diskReadBytes == 0 &&
         r.diskWriteBytes == 0;
}

}  // namespace

core::SharedSnapshot SnapshotSampler::Impl::tickOnExecutor() {
  const Instant at = clock_();
  const core::Date date = wallClock_->now();
  const Duration interval = previousTick_ ? between(*previousTick_, at) : Duration::zero();
  previousTick_ = at;

  core::SystemSample system;
  system.cpu = readOr(sources_.cpu, cpuFallback);
  system.memory = readOr(sources_.memory, memoryFallback);
  system.disk = readOr(sources_.disk, diskFallback);
  system.network = readOr(sources_.network, [] { return core::NetworkStats{}; });
  system.gpu = readOptional(sources_.gpu);
  system.battery = readOptional(sources_.battery);
  system.sensors = readSensors(at);
  system.thermal = sources_.thermal ? sources_.thermal() : core::ThermalPressure::nominal;
  system.uptime = uptime(date);

  const bool passDue = cadence_ == core::SamplingCadence::visible || !previousProcessPass_ ||
                       between(*previousProcessPass_, at) >= idleWait - ageAllowance;
  if (passDue) processPass(at, date, static_cast<std::int64_t>(system.cpu.perCorePercent.size()));

  // At every tick, also one that reuses the last pass: the system row follows
  // this tick's CPU and memory.
  // A pass's rows are moved into its own tick's snapshot; a later tick that
  // reuses the pass has them back from that snapshot, once.
  std::vector<core::AppAggregate> apps;
  if (passDue && AppAggregation::isInCPUOrder(lastAttributed_)) {
    apps = AppAggregation::withSystemRemainder(std::exchange(lastAttributed_, {}), system.memory.usedBytes,
                                               lastUnreadable_, system.cpu.totalPercent, &systemRowChange_);
    attributedLent_ = true;
  } else {
    if (attributedLent_ && passSnapshot_)
      lastAttributed_ = AppAggregation::withoutSystemRemainder(passSnapshot_->apps, systemRowChange_);
    attributedLent_ = false;
    apps = AppAggregation::withSystemRemainder(lastAttributed_, system.memory.usedBytes, lastUnreadable_,
                                               system.cpu.totalPercent);
  }
  // A pass's samples and system pids are moved into the snapshot of its own
  // tick; a later tick that reuses the pass copies them from that snapshot.
  std::vector<core::ProcessSample> processes;
  std::set<std::int32_t> systemPIDs;
  if (passDue) {
    processes = std::exchange(lastSamples_, {});
    systemPIDs = std::exchange(systemPIDs_, {});
  } else if (passSnapshot_) {
    processes = passSnapshot_->processes;
    systemPIDs = passSnapshot_->systemPIDs;
  }
  // One value, shared by every subscriber and never changed while one holds
  // it (see takeSpare).
  auto snapshot = std::make_shared<core::Snapshot>(date, interval, std::move(system), std::move(apps),
                                                   std::move(processes), lastProcessCount_, std::move(systemPIDs));
  made_.push_back(snapshot);
  if (made_.size() > keptMade) made_.erase(made_.begin());
  latest_ = snapshot;
  if (passDue) passSnapshot_ = snapshot;

  lastTickDuration_ = between(at, clock_());
  if (lastTickDuration_ > slowTick)
    core::logger("grouping", "sampler")->info("Slow tick: {} ms", core::toMilliseconds(lastTickDuration_));
  return snapshot;
}

core::Duration SnapshotSampler::Impl::uptime(core::Date at) const { return uptime_(at); }

std::optional<core::SensorStats> SnapshotSampler::Impl::readSensors(Instant at) {
  if (!sources_.sensors) return std::nullopt;
  if (cadence_ == core::SamplingCadence::idle && lastSensorRead_) {
    const auto age = sensorDemand_ ? demandedSensorAge : idleSensorAge;
    if (between(*lastSensorRead_, at) < age - ageAllowance) return lastSensors_;
  }
  // The attempt's time is kept before reading, so a failed read is not
  // retried before the pacing interval has passed again.
  lastSensorRead_ = at;
  auto read = sources_.sensors->read();
  if (read)
    lastSensors_ = std::move(*read);
  else
    lastSensors_.reset();
  return lastSensors_;
}

void SnapshotSampler::Impl::processPass(Instant at, core::Date date, std::int64_t cores) {
  const Duration elapsed = previousProcessPass_ ? between(*previousProcessPass_, at) : Duration::zero();
  previousProcessPass_ = at;

  // Unless full detail is wanted, the usage of the system processes found by
  // the previous pass is not read.
  const bool fullDetail = cadence_ == core::SamplingCadence::visible && systemDetail_;
  static const std::set<std::int32_t> skipNothing;
  const auto& skipping = fullDetail || !passSnapshot_ ? skipNothing : passSnapshot_->systemPIDs;

  // Into the readings kept from the last pass: a source may reuse their
  // storage rather than allocate every name and path again.
  auto& readings = readings_;
  if (!sources_.processes || !sources_.processes->sampleSkippingUsageInto(skipping, readings)) readings.clear();

  const auto gpu = gpuPercents(at, readings);
  static const std::unordered_map<std::int32_t, core::AppIdentity> resolvedNothing;
  // The resolver's own answer, lent until its next call.
  const auto& identities = sources_.resolver ? sources_.resolver->resolve(readings) : resolvedNothing;
  const auto rates = networkRates(readings);

  // System processes that show nothing (their usage was skipped, and they
  // have no GPU or network figure either) are left out of the per-process
  // work; they still count in the process count and in the system row. The
  // readings kept are gathered at the front in their order, swapped rather
  // than moved so that every element keeps its storage for the next pass.
  //
  // Neighbouring processes mostly share their app (a program's children, a
  // pass in pid order): a run of one id is hashed once into `byID`.
  //
  // The rows of an earlier snapshot no one holds any longer are written
  // over, and its system pids' entries reused, rather than allocated again.
  Spare spare = takeSpare();
  std::int64_t unreadable = 0;
  std::int64_t dropped = 0;
  std::set<std::int32_t> systemSet;
  std::unordered_map<std::string, core::AppIdentity> byID;
  const std::string* lastID = nullptr;
  std::size_t kept = 0;
  auto& apps = retainedApps_;
  apps.clear();
  for (std::size_t i = 0; i < readings.size(); ++i) {
    auto& reading = readings[i];
    if (!reading.isComplete) ++unreadable;
    const core::AppIdentity* identity = nullptr;
    if (!identities.empty()) {
      auto found = identities.find(reading.pid);
      if (found != identities.end()) {
        identity = &found->second;
        if (identity->kind == core::AppIdentity::Kind::system) {
          if (spare.systemPIDs.empty()) {
            systemSet.insert(reading.pid);
          } else {
            auto entry = spare.systemPIDs.extract(spare.systemPIDs.begin());
            entry.value() = reading.pid;
            systemSet.insert(std::move(entry));
          }
          const bool hasGPU = gpu && gpu->contains(reading.pid);
          const bool hasNetwork = hasTraffic(rates, reading.pid);
          if (!fullDetail && showsNothing(reading) && !hasGPU && !hasNetwork) {
            ++dropped;
            continue;
          }
        }
      }
    }
    if (identity && !(lastID && *lastID == identity->id))
      lastID = &byID.try_emplace(identity->id, *identity).first->first;
    if (kept != i) std::swap(readings[kept], reading);
    apps.push_back(identity);
    ++kept;
  }
  const std::span<core::ProcessReading> retained(readings.data(), kept);

  auto samples = std::move(spare.processes);
  sampling::ProcessMath::samplesInto(previousCounters_, retained, apps, {}, {}, elapsed, date, cores, gpu,
                                     sampling::EnergyCoefficientsLoader::current(), samples);
  if (rates) samples = sampling::ProcessNetworkMath::apply(*rates, std::move(samples));
  if (!sources_.processEnergy)
    for (auto& sample : samples) sample.energyMW.reset();

  keepCounters(retained);
  systemPIDs_ = std::move(systemSet);
  lastSamples_ = std::move(samples);
  lastAttributed_ = AppAggregation::aggregate(lastSamples_, byID, dropped, gpu.has_value());
  lastUnreadable_ = unreadable;
  lastProcessCount_ = static_cast<std::int64_t>(readings.size());
}

SnapshotSampler::Impl::Spare SnapshotSampler::Impl::takeSpare() {
  // Held by nothing but this list, a snapshot can be held by nothing else
  // again: its rows may be taken.
  for (auto it = made_.begin(); it != made_.end(); ++it) {
    if (it->use_count() != 1) continue;
    Spare spare{std::move((*it)->processes), std::move((*it)->systemPIDs)};
    made_.erase(it);
    return spare;
  }
  return {};
}

void SnapshotSampler::Impl::keepCounters(std::span<const core::ProcessReading> retained) {
  // This pass's counters are the next pass's previous ones, the first
  // reading of a pid kept. A pass in pid order, as nearly every one is, is
  // copied over the list in place.
  bool increasing = true;
  for (std::size_t i = 1; i < retained.size() && increasing; ++i) increasing = retained[i - 1].pid < retained[i].pid;
  using Counters = sampling::ProcessMath::Counters;
  previousCounters_.resize(retained.size());
  if (increasing) {
    for (std::size_t i = 0; i < retained.size(); ++i) previousCounters_[i] = Counters::of(retained[i]);
    return;
  }
  std::vector<std::size_t> order(retained.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::ranges::stable_sort(order, {}, [&](std::size_t i) { return retained[i].pid; });
  std::size_t count = 0;
  for (std::size_t i : order) {
    if (count > 0 && previousCounters_[count - 1].pid == retained[i].pid) continue;
    previousCounters_[count++] = Counters::of(retained[i]);
  }
  previousCounters_.resize(count);
}

std::optional<std::unordered_map<std::int32_t, double>> SnapshotSampler::Impl::gpuPercents(
    Instant at, const std::vector<core::ProcessReading>& readings) {
  // Idle snapshots carry no per-process GPU figures, and the first visible
  // pass after idle starts the accounting afresh.
  if (cadence_ == core::SamplingCadence::idle) {
    previousGPU_.clear();
    previousGPUStarts_.clear();
    lastGPUWalk_.reset();
    lastGPUPercents_.reset();
    return std::nullopt;
  }
  if (!gpuDetail_ && lastGPUWalk_ && between(*lastGPUWalk_, at) < gpuWalkAge - ageAllowance) return lastGPUPercents_;

  auto times = sources_.gpu ? sources_.gpu->processGPUTimes() : std::unordered_map<std::int32_t, std::uint64_t>{};
  std::unordered_map<std::int32_t, core::Date> starts;
  for (const auto& reading : readings)
    if (times.contains(reading.pid)) starts[reading.pid] = reading.startTime;
  const Duration walk = lastGPUWalk_ ? between(*lastGPUWalk_, at) : Duration::zero();
  auto percents = sampling::ProcessMath::gpuPercents(previousGPU_, times, previousGPUStarts_, starts, walk);
  previousGPU_ = std::move(times);
  previousGPUStarts_ = std::move(starts);
  lastGPUWalk_ = at;
  lastGPUPercents_ = previousGPU_.empty() ? std::nullopt : std::make_optional(std::move(percents));
  return lastGPUPercents_;
}

const sampling::ProcessNetworkMath::Rates* SnapshotSampler::Impl::networkRates(
    const std::vector<core::ProcessReading>& readings) {
  const auto spacing = cadence_ == core::SamplingCadence::visible ? networkIntervals_.visible : networkIntervals_.idle;
  // The last query's rates serve until the next: lent, not copied.
  if (previousNetworkQuery_ && between(*previousNetworkQuery_, clock_()) < spacing - ageAllowance)
    return &lastNetworkRates_;

  auto counters = sources_.processNetwork ? sources_.processNetwork->counters() : std::nullopt;
  if (!counters) {
    previousNetwork_.clear();
    previousNetworkQuery_.reset();
    previousNetworkQueryDate_.reset();
    lastNetworkRates_.clear();
    return nullptr;
  }
  const Instant queried = clock_();
  const Duration elapsed = previousNetworkQuery_ ? between(*previousNetworkQuery_, queried) : Duration::zero();
  const core::Date date = wallClock_->now();
  previousNetworkQuery_ = queried;
  const auto userID = sources_.processNetwork->userID();

  // Written over the last rates and the counters of the query before the
  // previous one, whose entries are reused.
  sampling::ProcessNetworkMath::Result result{std::move(lastNetworkRates_), std::move(spareNetworkCounters_)};
  sampling::ProcessNetworkMath::ratesInto(previousNetwork_, *counters, readings, userID, previousNetworkQueryDate_,
                                          core::toSeconds(elapsed), result);
  spareNetworkCounters_ = std::exchange(previousNetwork_, std::move(result.counters));
  lastNetworkRates_ = std::move(result.rates);
  previousNetworkQueryDate_ = date;
  return &lastNetworkRates_;
}

}  // namespace ombrelith::grouping
