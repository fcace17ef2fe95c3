#pragma once

// What the snapshot sampler keeps and how it works, out of its public header
// so that includers compile none of it. Everything here runs on the sampling
// executor, one job at a time (see SnapshotSampler.h).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <vector>

#include "Core/Foundation/UUID.h"
#include "Core/Records/ProcessReading.h"
#include "Grouping/AppAggregation.h"
#include "Grouping/SharedFootprints.h"
#include "Grouping/SnapshotSampler.h"
#include "Sampling/ProcessMath.h"
#include "Sampling/ProcessNetworkMath.h"

namespace ombrelith::grouping {

class SnapshotSampler::Impl {
 public:
  struct Loop;
  using Slot = core::detail::LatestValueSlot<core::SharedSnapshot>;

  Impl(SnapshotSampler& owner, Sources sources, NetworkIntervals networkIntervals, Environment environment);

  // Runs `work` on the executor and waits for its result.
  template <class F>
  auto onExecutor(F work) -> decltype(work());
  // Queues `work` on the executor with the sampler if it still exists.
  void post(std::move_only_function<void(Impl&)> work);

  // The tick's parts.
  core::SharedSnapshot tickOnExecutor();
  std::optional<core::SensorStats> readSensors(Instant at);
  void logSlowTick(Instant at);
  void processPass(Instant at, core::Date date, std::int64_t cores, double cpuTotal);
  void keepCounters(std::span<const core::ProcessReading> retained, std::span<const core::ProcessSample> samples,
                    std::span<const core::AppIdentity* const> apps);
  // The pass's unseen use (see ProcessMath::reap) by app, as rates over the
  // pass. Its CPU is held to what the machine's figure leaves of the
  // samples', so that it never takes the rows above the machine's; the rest
  // waits for a later pass that leaves room (see deferredCPU_).
  std::vector<AppAggregation::Unseen> unseenUse(std::span<const core::ProcessReading> retained,
                                                std::span<const core::ProcessSample> samples, double seconds,
                                                std::int64_t cores, double cpuTotal);
  // The rows and system pids of a snapshot this sampler made and no one else
  // holds any longer, taken out of it (empty when there is none).
  struct Spare {
    std::vector<core::ProcessSample> processes;
    std::set<std::int32_t> systemPIDs;
  };
  Spare takeSpare();
  std::optional<std::unordered_map<std::int32_t, double>> gpuPercents(
      Instant at, const std::vector<core::ProcessReading>& readings);
  // The rates the pass applies, owned by the sampler until the next pass;
  // null without per-process network figures.
  const sampling::ProcessNetworkMath::Rates* networkRates(const std::vector<core::ProcessReading>& readings);
  // Keeps the processes of the last pass that `readings` no longer has,
  // with their apps, for the next network query (see endedSinceQuery_).
  void noteEnded(const std::vector<core::ProcessReading>& readings);
  core::Duration uptime(core::Date at) const;

  // The loop's parts.
  void registerSubscriber(core::UUID id, std::weak_ptr<Slot> slot);
  void startIfNeeded();
  void runCycle(const std::shared_ptr<Loop>& loop, bool first);
  void sleep(const std::shared_ptr<Loop>& loop);
  void wait(const std::shared_ptr<Loop>& loop, core::Duration duration, core::Duration tolerance, bool wakeable);
  void wake(const std::shared_ptr<Loop>& loop, std::int64_t generation);
  void wakeCurrentWait();
  void endLoop(const std::shared_ptr<Loop>& loop);
  void publish(const core::SharedSnapshot& snapshot);
  void removeSubscriber(const core::UUID& id);

  // The sampler this belongs to (jobs and timers hold it weakly).
  SnapshotSampler& owner_;

  // Fixed at creation.
  Sources sources_;
  NetworkIntervals networkIntervals_;
  core::SamplingExecutor* executor_;
  std::function<Instant()> clock_;
  const core::WallClock* wallClock_;
  std::shared_ptr<SnapshotTimer> timer_;
  std::function<bool()> lowPowerMode_;
  std::function<core::Duration(core::Date)> uptime_;

  // Everything below is touched only on the executor.
  core::SamplingCadence cadence_ = core::SamplingCadence::idle;
  core::SharedSnapshot latest_;
  std::unordered_map<core::UUID, std::weak_ptr<Slot>> continuations_;
  std::shared_ptr<Loop> loop_;
  int runningLoops_ = 0;
  std::int64_t sleepGeneration_ = 0;

  // The last pass's counters in increasing pid order, one entry per pid. A
  // list, not a map: a pass in pid order reads and rewrites it front to back.
  std::vector<sampling::ProcessMath::Counters> previousCounters_;
  // The app of each reading a pass keeps, in its order (null for none),
  // pointing into the resolver's answer for the pass.
  std::vector<const core::AppIdentity*> retainedApps_;
  // The same pointing into keptApps_, the last pass's apps by id, which the
  // counters of the last pass point into until the next pass has used them.
  std::vector<const core::AppIdentity*> keptRetainedApps_;
  std::unordered_map<std::string, core::AppIdentity> keptApps_;
  // Children that ended and what the pass found their reapers took in.
  std::vector<sampling::ProcessMath::Owed> owed_;
  sampling::ProcessMath::Reaping reaping_;
  // Unseen CPU time no pass had room for yet (the samples' own figures,
  // read a little after the machine's, can fill the machine's figure), in
  // core-seconds, with the passes it has waited; dropped after a few.
  struct DeferredCPU {
    core::AppIdentity app;
    double coreSeconds = 0;
    int passes = 0;
  };
  std::vector<DeferredCPU> deferredCPU_;
  // The readings of the last pass, whose elements and texts' storage the
  // process source reuses for the next.
  std::vector<core::ProcessReading> readings_;
  SharedFootprints sharedFootprints_;
  std::unordered_map<std::int32_t, std::uint64_t> previousGPU_;
  std::unordered_map<std::int32_t, core::Date> previousGPUStarts_;
  std::optional<Instant> lastGPUWalk_;
  std::optional<std::unordered_map<std::int32_t, double>> lastGPUPercents_;
  bool gpuDetail_ = false;
  sampling::ProcessNetworkMath::Counters previousNetwork_;
  std::optional<Instant> previousNetworkQuery_;
  std::optional<core::Date> previousNetworkQueryDate_;
  sampling::ProcessNetworkMath::Rates lastNetworkRates_;
  // The processes that ended since the last network query, with their
  // apps; at the next query what they moved that no rate charged them goes
  // to those apps (endedTraffic_, in bytes until its pass turns them into
  // rates). The last rates were measured over lastQuerySpan_ seconds, and
  // the passes since have charged them chargedSinceQuery_ seconds.
  struct EndedOwner {
    sampling::ProcessNetworkMath::Ended process;
    core::AppIdentity app;
  };
  std::vector<EndedOwner> endedSinceQuery_;
  std::vector<AppAggregation::Unseen> endedTraffic_;
  double lastQuerySpan_ = 0;
  double chargedSinceQuery_ = 0;
  // The counters of the query before the previous one, whose entries the
  // next query reuses.
  sampling::ProcessNetworkMath::Counters spareNetworkCounters_;
  // This pass's system pids and samples, until its tick's snapshot takes
  // them; that snapshot keeps them for the ticks that reuse the pass.
  std::set<std::int32_t> systemPIDs_;
  std::optional<Instant> previousTick_;
  std::optional<Instant> previousProcessPass_;
  std::optional<Instant> previousProcessRead_;  // when the last pass's readings came back
  std::vector<core::ProcessSample> lastSamples_;
  std::vector<core::AppAggregate> lastAttributed_;
  // The last pass's rows were moved into passSnapshot_; systemRowChange_
  // tells how to have them back.
  bool attributedLent_ = false;
  AppAggregation::SystemRowChange systemRowChange_;
  core::SharedSnapshot passSnapshot_;
  // The last snapshots made, writable: the sampler built them. Once a
  // subscriber lets one go, a later pass reuses its rows' storage.
  static constexpr std::size_t keptMade = 3;
  std::vector<std::shared_ptr<core::Snapshot>> made_;
  std::int64_t lastUnreadable_ = 0;
  std::int64_t lastProcessCount_ = 0;
  bool sensorDemand_ = false;
  bool systemDetail_ = false;
  core::Duration visibleInterval_ = leastVisibleInterval;
  std::optional<Instant> lastSensorRead_;
  std::optional<core::SensorStats> lastSensors_;
  core::Duration lastTickDuration_{};
  // Slow ticks are logged at most once a minute; the line counts the slow
  // ticks it stands for.
  std::optional<Instant> slowTickLogged_;
  std::int64_t slowTicksUnlogged_ = 0;
};

}  // namespace ombrelith::grouping
