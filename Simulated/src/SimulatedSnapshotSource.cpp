/*
 * Generates a repeatable timeline of machine snapshots and publishes them to subscribers.
 * makeSnapshot() reads the seeded system readers, appFigures() divides the totals among the
 * catalog's apps and their processes, and the result goes to the broadcaster. It is driven either
 * by direct tick() calls or by a background loop that snapshots() starts and that ends when the
 * last subscriber is gone. tickMutex_ keeps snapshots from being made at the same time, while
 * loopMutex_ guards the starting and ending of the loop; the loop lets go of the latter before it
 * ticks.
 */
#include "Simulated/SimulatedSnapshotSource.h"

#include <algorithm>
#include <array>

#include "Simulated/SimulatedCatalog.h"
#include "Simulated/SimulatedNames.h"

namespace ombrelith::simulated {

namespace {

// The fixed seeds of the machine's readers.
constexpr std::uint64_t cpuSeed = 0xC0FFEE;
constexpr std::uint64_t memorySeed = 0xBEEF;
constexpr std::uint64_t diskSeed = 0xD15C;
constexpr std::uint64_t networkSeed = 231;
constexpr std::uint64_t gpuSeed = 1696;
constexpr std::uint64_t sensorSeed = 2019;

// Gives every catalog app its own load curve by adding its index to the seed. Apps would otherwise
// rise and fall together, and appending an app leaves the curves of the earlier ones unchanged.
std::vector<Wander> snapshotAppLoads(std::uint64_t seed) {
  std::vector<Wander> loads;
  const auto count = SimulatedCatalog::apps().size();
  for (std::size_t i = 0; i < count; ++i) loads.push_back(Wander::make(seed + i, 0.5, 0.4, 0.02));
  return loads;
}

// A non-negative, finite byte figure as an integer; anything else is 0.
std::uint64_t snapshotBytes(double value) {
  // Written as a negated test so that NaN, which fails every comparison, also ends up as 0.
  if (!(value >= 0)) return 0;
  // The bound is 2^64 - 2048, the largest double below 2^64. From there up, infinity included, the
  // highest 64-bit value is returned, because converting a double of 2^64 or more is undefined.
  if (value >= 18446744073709549568.0) return ~std::uint64_t{0};
  return static_cast<std::uint64_t>(value);
}

// Simulated time comes from the tick number, not from a real clock: tick 60 lies one minute after
// the start at a 1-second interval and ten minutes after it at 10 seconds.
core::Date timelineDate(std::int64_t tick, std::int64_t intervalSeconds) {
  return core::ReferenceClock::fromUnixSeconds(SimulatedSnapshotSource::timelineStartUnixSeconds +
                                               static_cast<double>(tick) * static_cast<double>(intervalSeconds));
}

}  // namespace

// The seed given here steers only the app loads; the system readers use the fixed seeds above. The
// battery reader is built in either case, and hasBattery_ decides whether it is read.
SimulatedSnapshotSource::SimulatedSnapshotSource(std::uint64_t seed, bool hasBattery)
    : cpu_(cpuSeed, simulatedTopology()),
      memory_(memorySeed),
      disk_(diskSeed),
      network_(networkSeed),
      gpu_(gpuSeed),
      battery_(true),
      sensors_(sensorSeed, true),
      appLoads_(snapshotAppLoads(seed)),
      hasBattery_(hasBattery),
      latestAt_(std::make_shared<std::atomic<double>>(core::referenceSeconds(timelineDate(0, 0)))) {}

SimulatedSnapshotSource::~SimulatedSnapshotSource() {
  // The loop has to be stopped and joined before finish(), or it could still publish to a finished
  // broadcaster. The stop request also wakes a loop that is waiting in its pause.
  if (loop_.joinable()) {
    loop_.request_stop();
    loop_.join();
  }
  broadcaster_.finish();
}

std::function<core::Date()> SimulatedSnapshotSource::timelineClock() const {
  // The function shares ownership of the atomic and does not hold this object, so it may outlive
  // the source and then keeps giving the last date. Before the first snapshot it gives the
  // timeline's start.
  return [latest = latestAt_] { return core::dateFromReference(latest->load()); };
}

// Works in three passes: weights and their sums, then each app's figures, then the split into
// processes. The sums must be complete before any share can be worked out.
SimulatedSnapshotSource::AppFigures SimulatedSnapshotSource::appFigures(std::int64_t tick,
                                                                        std::optional<double> gpuPercent,
                                                                        double cpuPercent) const {
  const auto& catalog = SimulatedCatalog::apps();
  const std::size_t count = std::min(catalog.size(), appLoads_.size());
  constexpr std::array<double, 3> gpuFactors{1.6, 0.6, 0.25};
  std::vector<double> loads(count), weights(count), gpuShares(count);
  double weightSum = 0;
  double gpuSum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    loads[i] = appLoads_[i].value(tick);
    weights[i] = loads[i] * catalog[i].cpuWeight;
    // The factor depends on the app's place in the catalog, so the GPU ranking can differ from the
    // CPU ranking.
    gpuShares[i] = weights[i] * gpuFactors[i % 3];
    weightSum += weights[i];
    gpuSum += gpuShares[i];
  }
  // The floor prevents a division by zero when the loads or weights are all 0.
  weightSum = std::max(weightSum, 0.0001);
  gpuSum = std::max(gpuSum, 0.0001);
  const double coreCount = static_cast<double>(simulatedTopology().coreCount());

  AppFigures figures;
  figures.apps.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const AppProfile& profile = catalog[i];
    // Each app gets its part of the system's total: at 40% and weights of 3 and 1, the apps get 30
    // and 10.
    const double c = cpuPercent * weights[i] / weightSum;
    // Memory swings gently around the catalog figure: a load of 0.5 gives a factor of exactly 1.
    const std::uint64_t m = snapshotBytes((loads[i] * 0.2 + 0.9) * static_cast<double>(profile.memoryBytes));
    const double d = loads[i] * profile.diskWriteBPS;
    const double n = loads[i] * profile.netInBPS;
    core::AppAggregate app;
    app.app = profile.identity;
    app.processCount = static_cast<std::int64_t>(profile.processNames.size());
    app.cpuPercent = c;
    app.memoryBytes = m;
    app.energyMW = c * 45;
    app.diskReadBPS = d * 0.5;
    app.diskWriteBPS = d;
    app.netInBPS = n;
    app.netOutBPS = n * 0.2;
    // The apps together receive 85% of the GPU load; without a system reading the field stays
    // empty and does not become 0.
    if (gpuPercent) app.gpuPercent = *gpuPercent * 0.85 * gpuShares[i] / gpuSum;
    app.energyImpact = c * coreCount * 1.1;
    figures.apps.push_back(app);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const AppProfile& profile = catalog[i];
    const core::AppAggregate& app = figures.apps[i];
    // A profile without process names makes n zero, but the loop below then does not run and
    // nothing is divided by it.
    const auto n = static_cast<double>(profile.processNames.size());
    const auto share = [&](const std::optional<double>& v) -> std::optional<double> {
      if (!v) return std::nullopt;
      return *v / n;
    };
    for (std::size_t k = 0; k < profile.processNames.size(); ++k) {
      core::ProcessSample process;
      // Process 1 of app 2 gets 400 + 200 + 1 = 601. The audio lookup reverses this rule, so an
      // app must have no more names than the stride or its pids run into the next app's block.
      process.pid = SimulatedCatalog::firstPID + SimulatedCatalog::pidStride * static_cast<std::int32_t>(i) +
                    static_cast<std::int32_t>(k);
      process.app = app.app.id;
      process.name = profile.processNames[k];
      process.cpuPercent = app.cpuPercent / n;
      // Whole-number division drops the remainder: 100 bytes over three processes give 33 each.
      process.footprintBytes = app.memoryBytes / profile.processNames.size();
      process.diskReadBPS = app.diskReadBPS / n;
      process.diskWriteBPS = app.diskWriteBPS / n;
      process.energyMW = share(app.energyMW);
      process.netInBPS = share(app.netInBPS);
      process.netOutBPS = share(app.netOutBPS);
      process.gpuPercent = share(app.gpuPercent);
      process.energyImpact = share(app.energyImpact);
      figures.processes.push_back(std::move(process));
    }
  }
  return figures;
}

core::Snapshot SimulatedSnapshotSource::tick() {
  std::lock_guard lock(tickMutex_);
  return makeSnapshot();
}

// The caller must hold tickMutex_, since the readers advance with every call and tick_ is read
// here and raised near the end.
core::Snapshot SimulatedSnapshotSource::makeSnapshot() {
  const std::int64_t t = tick_;
  // The cadence is read once, so the date, the interval and the uptime of one snapshot agree even
  // if setCadence() runs meanwhile.
  const core::SamplingCadence cadence = cadence_.load();
  const std::int64_t intervalSeconds = cadence == core::SamplingCadence::visible ? 1 : 10;
  const core::Duration interval = std::chrono::seconds(intervalSeconds);

  // The simulated readers never fail; the substitutes are what a failed read
  // of a live reader would leave.
  core::SystemSample system;
  system.cpu = cpu_.read().value_or(core::aggregateCPUStats({}, simulatedTopology(), core::LoadAverage::zero()));
  system.memory = memory_.read().value_or(core::MemoryStats{0, 0, 0, 0, 0, 0, 0, core::MemoryPressure::normal, 100});
  system.disk = disk_.read().value_or(core::DiskStats{});
  const auto network = network_.nextValues();
  const double graphics = gpu_.nextValue();
  system.network =
      core::NetworkStats{network.down * 12'000'000, network.up * 3'000'000, std::string(SimulatedNames::wifiInterface)};
  const double gpuPercent = graphics * 100;
  system.gpu = core::GPUStats{simulatedGPUName, gpuPercent, simulatedGPUMemoryBytes};
  if (hasBattery_) system.battery = battery_.read().value_or(std::nullopt);
  if (auto sensors = sensors_.read()) system.sensors = *sensors;
  system.thermal = core::ThermalPressure::nominal;
  system.uptime = std::chrono::seconds(baseUptimeSeconds + intervalSeconds * t);

  // This must come before the snapshot is built, because system is moved away there and its CPU
  // total is needed here.
  AppFigures figures = appFigures(t, gpuPercent, system.cpu.totalPercent);
  core::Snapshot snapshot(timelineDate(t, intervalSeconds), interval, std::move(system), std::move(figures.apps),
                          std::move(figures.processes));
  // The clock moves before the snapshot is published, so a subscriber who reads timelineClock() on
  // arrival does not get the previous date.
  latestAt_->store(core::referenceSeconds(snapshot.at));
  tick_ = t + 1;
  // Every snapshot made is published, also one asked for directly: a later
  // subscriber then starts from the newest snapshot there is.
  broadcaster_.publish(std::make_shared<const core::Snapshot>(snapshot));
  return snapshot;
}

core::LatestValueStream<core::SharedSnapshot> SimulatedSnapshotSource::snapshots(core::LatestValueCallback onArrival) {
  // Subscribing comes before the check of the loop. A loop started first could find no subscribers
  // and end at once, leaving this stream without new values.
  auto stream = broadcaster_.subscribe(std::move(onArrival));
  std::lock_guard lock(loopMutex_);
  if (!loopRunning_) {
    // A loop that has just ended has let go of the lock for good; joining it
    // here is immediate.
    if (loop_.joinable()) loop_.join();
    loopRunning_ = true;
    loop_ = std::jthread([this](std::stop_token stop) { runLoop(stop); });
  }
  return stream;
}

// A pause that has already begun keeps its length.
void SimulatedSnapshotSource::setCadence(core::SamplingCadence cadence) { cadence_.store(cadence); }

bool SimulatedSnapshotSource::isRunning() {
  std::lock_guard lock(loopMutex_);
  return loopRunning_;
}

void SimulatedSnapshotSource::runLoop(std::stop_token stop) {
  // A subscriber leaves by dropping its stream, which tells nobody; the loop
  // looks for subscribers before each tick and a few times a second while it
  // pauses, so it stops soon after the last one leaves and never ticks for
  // nobody.
  constexpr auto lookAgain = std::chrono::milliseconds(100);
  std::unique_lock lock(loopMutex_);
  for (;;) {
    if (stop.stop_requested() || broadcaster_.subscriberCount() == 0) break;
    // The lock is released while the snapshot is made, so snapshots() and isRunning() need not
    // wait for it.
    lock.unlock();
    tick();
    // The pace is read after the tick, so a change applies from the next pause.
    const auto resume = std::chrono::steady_clock::now() + core::interval(cadence_.load());
    lock.lock();
    // Measured on the steady clock: a pause that spans a suspend ends late,
    // which only delays the demonstration's next figure.
    while (!stop.stop_requested() && broadcaster_.subscriberCount() > 0) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= resume) break;
      // The condition is constantly false, so the wait ends only by time or by a stop request.
      // With 250 ms left it waits 100, 100 and 50 ms, and counts the subscribers again in between.
      loopWake_.wait_for(lock, stop, std::min<std::chrono::steady_clock::duration>(resume - now, lookAgain),
                         [] { return false; });
    }
  }
  // Still under the lock that covered the last subscriber check: a caller in snapshots() either is
  // counted by that check or finds the flag down and starts a new loop.
  loopRunning_ = false;
}

}  // namespace ombrelith::simulated
