#pragma once

// The demonstration mode's snapshot stream: whole-machine snapshots built from
// the simulated readers and the catalog's apps, at the visible or idle pace,
// without reading the system.
//
// Snapshots carry their own timeline: `at` is 1,790,000,000 seconds after 1970
// plus the tick count times the interval, whatever the wall clock says. Any
// store that records them must measure age on that timeline, or its retention
// would take the demonstration history for stale or future rows and delete it:
// timelineClock() gives that clock.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Core/Records/SnapshotSource.h"
#include "Simulated/SimulatedSystemSources.h"
#include "Simulated/Wander.h"

namespace ombrelith::simulated {

class SimulatedSnapshotSource final : public core::SnapshotSource {
 public:
  // The start of the simulated timeline, in seconds since 1970.
  static constexpr double timelineStartUnixSeconds = 1'790'000'000;
  static constexpr std::int64_t baseUptimeSeconds = 792'000;

  // The seed the app uses.
  static constexpr std::uint64_t demonstrationSeed = 1449;

  // Nothing runs until the first subscription.
  explicit SimulatedSnapshotSource(std::uint64_t seed = demonstrationSeed, bool hasBattery = true);
  ~SimulatedSnapshotSource() override;
  SimulatedSnapshotSource(const SimulatedSnapshotSource&) = delete;
  SimulatedSnapshotSource& operator=(const SimulatedSnapshotSource&) = delete;

  using core::SnapshotSource::snapshots;
  // Starts the loop when it is not running. The loop ends soon after the
  // last subscriber leaves, without ticking again; the figures then continue
  // where they stopped with the next subscriber.
  core::LatestValueStream<core::SharedSnapshot> snapshots(core::LatestValueCallback onArrival) override;
  // Applies from the next pause: a sleeping loop is not woken.
  void setCadence(core::SamplingCadence cadence) override;

  // One snapshot, made whether anyone subscribes or not, and handed to the
  // subscribers there are; blocks while another tick runs.
  core::Snapshot tick();

  // "Now" on the simulated timeline: the `at` of the latest snapshot (the
  // start of the timeline before the first). Callable from any thread, and
  // it keeps working after the source is gone (it then stays where it was).
  std::function<core::Date()> timelineClock() const;

  // Whether the loop is running; for tests.
  bool isRunning();

  // The aggregates and process samples at a tick, for tests and benchmarks.
  struct AppFigures {
    std::vector<core::AppAggregate> apps;
    std::vector<core::ProcessSample> processes;
  };
  AppFigures appFigures(std::int64_t tick, std::optional<double> gpuPercent, double cpuPercent) const;

 private:
  void runLoop(std::stop_token stop);
  core::Snapshot makeSnapshot();

  std::mutex tickMutex_;  // one tick at a time
  SimulatedCPUSource cpu_;
  SimulatedMemorySource memory_;
  SimulatedDiskSource disk_;
  SimulatedNetworkSource network_;
  SimulatedGPUSource gpu_;
  SimulatedBatterySource battery_;
  SimulatedSensorSource sensors_;
  const std::vector<Wander> appLoads_;
  const bool hasBattery_;
  std::int64_t tick_ = 0;  // under tickMutex_

  std::atomic<core::SamplingCadence> cadence_{core::SamplingCadence::idle};
  std::shared_ptr<std::atomic<double>> latestAt_;  // reference seconds, shared with the timeline clock
  core::LatestValueBroadcaster<core::SharedSnapshot> broadcaster_;

  std::mutex loopMutex_;
  std::condition_variable_any loopWake_;
  bool loopRunning_ = false;  // under loopMutex_
  std::jthread loop_;         // last: stopped and joined before the rest goes
};

}  // namespace ombrelith::simulated
