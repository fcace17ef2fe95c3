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

constexpr Duration slowTickLogPause = std::chrono::minutes(1);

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
  if (passDue)
    processPass(at, date, static_cast<std::int64_t>(system.cpu.perCorePercent.size()), system.cpu.totalPercent);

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
  if (lastTickDuration_ > slowTick) logSlowTick(at);
  return snapshot;
}

void SnapshotSampler::Impl::logSlowTick(Instant at) {
  // A machine that is slow for a while (a sanitizer build, a loaded system)
  // is slow at every tick: one line a minute says so without filling the log.
  ++slowTicksUnlogged_;
  if (slowTickLogged_ && between(*slowTickLogged_, at) < slowTickLogPause) return;
  const auto milliseconds = core::toMilliseconds(lastTickDuration_);
  const auto log = core::logger("grouping", "sampler");
  if (slowTicksUnlogged_ == 1)
    log->info("Slow tick: {} ms", milliseconds);
  else
    log->info("Slow tick: {} ms ({} slow ticks since the last line)", milliseconds, slowTicksUnlogged_);
  slowTickLogged_ = at;
  slowTicksUnlogged_ = 0;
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

void SnapshotSampler::Impl::processPass(Instant at, core::Date date, std::int64_t cores, double cpuTotal) {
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
  // Rates are over the time between two passes' readings, not their ticks':
  // what a tick does before it reads the processes (a first reading of a
  // sampler, the helper's refusal) takes another time at every tick.
  const Instant readAt = clock_();
  const Duration elapsed = previousProcessRead_ ? between(*previousProcessRead_, readAt) : Duration::zero();
  previousProcessRead_ = readAt;

  const auto gpu = gpuPercents(at, readings);
  static const std::unordered_map<std::int32_t, core::AppIdentity> resolvedNothing;
  // The resolver's own answer, lent until its next call.
  const auto& identities = sources_.resolver ? sources_.resolver->resolve(readings) : resolvedNothing;
  if (sources_.processNetwork) noteEnded(readings);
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
  const core::AppIdentity* lastApp = nullptr;
  std::size_t kept = 0;
  auto& apps = retainedApps_;
  apps.clear();
  keptRetainedApps_.clear();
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
    if (identity && !(lastID && *lastID == identity->id)) {
      auto entry = byID.try_emplace(identity->id, *identity).first;
      lastID = &entry->first;
      lastApp = &entry->second;
    }
    if (kept != i) std::swap(readings[kept], reading);
    apps.push_back(identity);
    keptRetainedApps_.push_back(identity ? lastApp : nullptr);
    ++kept;
  }
  const std::span<core::ProcessReading> retained(readings.data(), kept);
  // A page shared after fork counts once in an app's memory.
  if (sources_.processes) sharedFootprints_.apply(retained, apps, *sources_.processes, at);

  // A parent's counters hold the children it reaped: what of them each
  // child was charged already is taken out, and what no pass saw of them
  // is charged apart, below.
  sampling::ProcessMath::reap(previousCounters_, retained, elapsed, owed_, reaping_);
  auto samples = std::move(spare.processes);
  sampling::ProcessMath::samplesInto(previousCounters_, retained, apps, {}, {}, elapsed, date, cores, gpu,
                                     sampling::EnergyCoefficientsLoader::current(), samples, reaping_.reaped);
  if (rates) samples = sampling::ProcessNetworkMath::apply(*rates, std::move(samples));
  if (!sources_.processEnergy)
    for (auto& sample : samples) sample.energyMW.reset();
  auto unseen = unseenUse(retained, samples, core::toSeconds(elapsed), cores, cpuTotal);
  // What ended processes moved that no rate charged them, over this pass.
  const double passSeconds = core::toSeconds(elapsed);
  if (rates && passSeconds > 0)
    for (auto use : endedTraffic_) {
      use.netInBPS /= passSeconds;
      use.netOutBPS /= passSeconds;
      unseen.push_back(std::move(use));
    }
  endedTraffic_.clear();
  if (rates) chargedSinceQuery_ += passSeconds;

  keepCounters(retained, samples, keptRetainedApps_);
  systemPIDs_ = std::move(systemSet);
  lastSamples_ = std::move(samples);
  lastAttributed_ = AppAggregation::aggregate(lastSamples_, byID, dropped, gpu.has_value(), unseen);
  // The kept counters point into these: moved, they stay where they are.
  keptApps_ = std::move(byID);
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

void SnapshotSampler::Impl::keepCounters(std::span<const core::ProcessReading> retained,
                                         std::span<const core::ProcessSample> samples,
                                         std::span<const core::AppIdentity* const> apps) {
  // This pass's counters are the next pass's previous ones, the first
  // reading of a pid kept, with what the pass charged it and its app. A
  // pass in pid order, as nearly every one is, is copied over the list in
  // place.
  bool increasing = true;
  for (std::size_t i = 1; i < retained.size() && increasing; ++i) increasing = retained[i - 1].pid < retained[i].pid;
  using Counters = sampling::ProcessMath::Counters;
  auto counters = [&](std::size_t i) {
    Counters kept = Counters::of(retained[i]);
    if (i < samples.size()) {
      kept.cpuPercent = samples[i].cpuPercent;
      kept.diskReadBPS = samples[i].diskReadBPS;
      kept.diskWriteBPS = samples[i].diskWriteBPS;
    }
    if (i < apps.size()) kept.app = apps[i];
    return kept;
  };
  previousCounters_.resize(retained.size());
  if (increasing) {
    for (std::size_t i = 0; i < retained.size(); ++i) previousCounters_[i] = counters(i);
    return;
  }
  std::vector<std::size_t> order(retained.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::ranges::stable_sort(order, {}, [&](std::size_t i) { return retained[i].pid; });
  std::size_t count = 0;
  for (std::size_t i : order) {
    if (count > 0 && previousCounters_[count - 1].pid == retained[i].pid) continue;
    previousCounters_[count++] = counters(i);
  }
  previousCounters_.resize(count);
}

std::vector<AppAggregation::Unseen> SnapshotSampler::Impl::unseenUse(std::span<const core::ProcessReading> retained,
                                                                     std::span<const core::ProcessSample> samples,
                                                                     double seconds, std::int64_t cores,
                                                                     double cpuTotal) {
  std::vector<AppAggregation::Unseen> unseen;
  if ((reaping_.charges.empty() && deferredCPU_.empty()) || seconds <= 0) return unseen;
  const double coreCount = static_cast<double>(std::max<std::int64_t>(cores, 1));
  auto useOf = [&](const core::AppIdentity& app) -> AppAggregation::Unseen& {
    for (auto& use : unseen)
      if (use.app.id == app.id) return use;
    return unseen.emplace_back(AppAggregation::Unseen{.app = app});
  };
  // The CPU time each app is owed, in core-seconds: this pass's and what
  // earlier passes had no room for, in the order of `wanted`.
  struct Wanted {
    std::size_t use;
    double coreSeconds;
    int passes;
  };
  std::vector<Wanted> wanted;
  double wantedSeconds = 0;
  for (const auto& charge : reaping_.charges) {
    const core::AppIdentity* reaperApp = charge.reaper < retainedApps_.size() ? retainedApps_[charge.reaper] : nullptr;
    auto& use = charge.app  ? useOf(*charge.app)
                : reaperApp ? useOf(*reaperApp)
                            : useOf(core::AppIdentity::other(retained[charge.reaper].name));
    use.diskReadBPS += static_cast<double>(charge.readBytes) / seconds;
    use.diskWriteBPS += static_cast<double>(charge.writeBytes) / seconds;
    const double coreSeconds = static_cast<double>(charge.cpuNs) / 1e9;
    wanted.push_back({static_cast<std::size_t>(&use - unseen.data()), coreSeconds, 0});
    wantedSeconds += coreSeconds;
  }
  for (auto& waiting : deferredCPU_) {
    auto& use = useOf(waiting.app);
    wanted.push_back({static_cast<std::size_t>(&use - unseen.data()), waiting.coreSeconds, waiting.passes});
    wantedSeconds += waiting.coreSeconds;
  }
  deferredCPU_.clear();

  // The rows never sum above the machine's CPU: the unseen time takes what
  // the samples leave of it, and the rest waits for a later pass.
  double shown = 0;
  for (const auto& sample : samples) shown += sample.cpuPercent;
  const double room = cpuTotal - shown > 0 ? cpuTotal - shown : 0;  // 0 for a figure that is not a number
  const double roomSeconds = room / 100 * coreCount * seconds;
  const double share = wantedSeconds > roomSeconds ? roomSeconds / wantedSeconds : 1;
  constexpr int passesWaited = 10;
  for (const auto& want : wanted) {
    const double charged = want.coreSeconds * share;
    unseen[want.use].cpuPercent += charged / seconds / coreCount * 100;
    if (const double left = want.coreSeconds - charged; left > 1e-6 && want.passes < passesWaited)
      deferredCPU_.push_back({unseen[want.use].app, left, want.passes + 1});
  }
  // An app whose time all waits has no row for it yet.
  std::erase_if(unseen,
                [](const auto& use) { return use.cpuPercent == 0 && use.diskReadBPS == 0 && use.diskWriteBPS == 0; });
  const auto& coefficients = sampling::EnergyCoefficientsLoader::current();
  for (auto& use : unseen) {
    const double cpuSeconds = use.cpuPercent / 100 * coreCount * seconds;
    use.energyImpact =
        coefficients.impact(cpuSeconds, 0, use.diskReadBPS * seconds, use.diskWriteBPS * seconds, 0, seconds);
  }
  return unseen;
}

void SnapshotSampler::Impl::noteEnded(const std::vector<core::ProcessReading>& readings) {
  // The last pass's processes that this one no longer has (or whose pid now
  // names another process), found by walking both in pid order.
  constexpr std::size_t mostKept = 4096;
  thread_local std::vector<std::pair<std::int32_t, core::Date>> current;
  current.clear();
  for (const auto& reading : readings) current.emplace_back(reading.pid, reading.startTime);
  if (!std::ranges::is_sorted(current, {}, &std::pair<std::int32_t, core::Date>::first)) std::ranges::sort(current);
  const double uncharged = lastQuerySpan_ - chargedSinceQuery_;
  std::size_t at = 0;
  for (const auto& before : previousCounters_) {
    while (at < current.size() && current[at].first < before.pid) ++at;
    if (at < current.size() && current[at].first == before.pid && current[at].second == before.startTime) continue;
    if (!before.app || endedSinceQuery_.size() >= mostKept) continue;
    endedSinceQuery_.push_back({{before.pid, before.startTime, uncharged > 0 ? uncharged : 0}, *before.app});
  }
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
    endedSinceQuery_.clear();
    endedTraffic_.clear();
    return nullptr;
  }
  const Instant queried = clock_();
  const Duration elapsed = previousNetworkQuery_ ? between(*previousNetworkQuery_, queried) : Duration::zero();
  const core::Date date = wallClock_->now();
  previousNetworkQuery_ = queried;
  const auto userID = sources_.processNetwork->userID();

  // A process that ended since the previous query moved bytes no rate
  // charged it: they go to the app it had, at this pass.
  endedTraffic_.clear();
  if (!endedSinceQuery_.empty()) {
    std::vector<sampling::ProcessNetworkMath::Ended> ended;
    ended.reserve(endedSinceQuery_.size());
    for (const auto& owner : endedSinceQuery_) ended.push_back(owner.process);
    const auto bytes = sampling::ProcessNetworkMath::endedBytes(ended, previousNetwork_, lastNetworkRates_, *counters,
                                                                previousNetworkQueryDate_);
    for (std::size_t i = 0; i < bytes.size(); ++i)
      if (bytes[i].rx > 0 || bytes[i].tx > 0)
        endedTraffic_.push_back(
            AppAggregation::Unseen{.app = endedSinceQuery_[i].app, .netInBPS = bytes[i].rx, .netOutBPS = bytes[i].tx});
    endedSinceQuery_.clear();
  }
  lastQuerySpan_ = core::toSeconds(elapsed);
  chargedSinceQuery_ = 0;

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
