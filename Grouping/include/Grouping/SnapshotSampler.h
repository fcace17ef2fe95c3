#pragma once

// The app's live snapshot source: it measures the whole machine at a steady
// pace and hands each measurement, one immutable Snapshot shared by all, to
// every subscriber.
//
// Once a tick it reads every system-wide source, and when a process pass is
// due it reads every process, turns the counters into per-process rates,
// resolves each process to its app and sums the processes per app. The pace
// is the cadence's: the visible interval (1 second unless set longer) while
// something shows live figures, 10 seconds while idle, both doubled in the
// power-saving profile. Each wait starts after the tick, so the period is
// the interval plus the tick's own duration.
//
// The sampler behaves as an actor on the sampling executor: every operation
// runs there, one at a time, and the state below is touched nowhere else.
// The setters and snapshots() return at once (their work is queued); tick()
// and the other blocking calls wait for their job when called from another
// thread and run directly when called from the executor itself.
//
// The loop starts with the first subscriber and stops when the last one
// leaves: a stream that its consumer lets go of removes its subscriber at
// once; one that was cancelled but is still held leaves at the next
// publication. Streams never end while the sampler lives; they end when it
// is released. A loop's first tick is never published: it only sets the
// baselines that the next tick's rates are measured against; the first
// snapshot comes about a second later.

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/LatestValue.h"
#include "Core/Records/AppResolver.h"
#include "Core/Records/BatterySource.h"
#include "Core/Records/CPUSource.h"
#include "Core/Records/DiskSource.h"
#include "Core/Records/GPUSource.h"
#include "Core/Records/MemorySource.h"
#include "Core/Records/NetworkSource.h"
#include "Core/Records/ProcessSource.h"
#include "Core/Records/SamplingCadence.h"
#include "Core/Records/SamplingExecutor.h"
#include "Core/Records/SensorSource.h"
#include "Core/Records/Snapshot.h"
#include "Core/Records/SnapshotSource.h"
#include "Grouping/SnapshotTimer.h"
#include "Sampling/ProcessNetworkSampler.h"

namespace ombrelith::grouping {

class SnapshotSampler final : public core::SnapshotSource, public std::enable_shared_from_this<SnapshotSampler> {
 public:
  // A clock that stops while the machine sleeps: intervals and ages are
  // measured on it, so a suspend does not count as a long interval.
  using Instant = std::chrono::steady_clock::time_point;

  // The readers one tick uses; the sampler keeps its copy for its lifetime.
  struct Sources {
    std::shared_ptr<core::CPUSource> cpu;
    std::shared_ptr<core::MemorySource> memory;
    std::shared_ptr<core::DiskSource> disk;
    std::shared_ptr<core::NetworkSource> network;
    std::shared_ptr<core::GPUSource> gpu;
    std::shared_ptr<core::BatterySource> battery;
    std::shared_ptr<core::ProcessSource> processes;
    std::shared_ptr<core::AppResolver> resolver;
    std::shared_ptr<core::SensorSource> sensors;                     // null: no sensor figures
    std::shared_ptr<sampling::ProcessNetworkSource> processNetwork;  // null: no per-process network figures
    std::function<core::ThermalPressure()> thermal;                  // callable from any thread
    // Whether the process readings carry an energy counter. Without one
    // (Linux keeps none per process) no process or app has an energy figure,
    // rather than one of 0 W.
    bool processEnergy = true;
  };

  // The least spacing of per-process network queries in each cadence.
  struct NetworkIntervals {
    core::Duration visible{};
    core::Duration idle{};
  };

  // Where the sampler takes its time, its thread and two facts of the
  // machine from. Empty members take the live ones; tests set their own.
  struct Environment {
    core::SamplingExecutor* executor = nullptr;        // the shared sampling executor
    std::function<Instant()> clock;                    // steady_clock
    const core::WallClock* wallClock = nullptr;        // the system's clock
    std::shared_ptr<SnapshotTimer> timer;              // SnapshotTimer::continuous()
    std::function<bool()> lowPowerMode;                // the power-saving profile is on
    std::function<core::Duration(core::Date)> uptime;  // time since boot at a date
  };

  // Pacing. Every age test of a tick compares an age with its interval less
  // the allowance.
  static constexpr core::Duration leastVisibleInterval = std::chrono::seconds(1);
  static constexpr core::Duration idleWait = std::chrono::seconds(10);
  static constexpr core::Duration visibleTolerance = std::chrono::milliseconds(100);
  static constexpr core::Duration idleTolerance = idleWait / 5;
  static constexpr int lowPowerFactor = 2;
  static constexpr core::Duration firstWait = std::chrono::seconds(1);
  static constexpr core::Duration gpuWalkAge = std::chrono::seconds(3);
  static constexpr core::Duration idleSensorAge = std::chrono::seconds(60);
  static constexpr core::Duration demandedSensorAge = std::chrono::seconds(15);
  static constexpr core::Duration ageAllowance = std::chrono::milliseconds(500);
  static constexpr core::Duration slowTick = std::chrono::milliseconds(50);

  // The app's network spacing: 3 seconds visible, 60 seconds idle.
  static constexpr NetworkIntervals appNetworkIntervals{std::chrono::seconds(3), std::chrono::seconds(60)};

  // Starts nothing: the loop starts with the first subscription.
  static std::shared_ptr<SnapshotSampler> create(Sources sources, NetworkIntervals networkIntervals,
                                                 Environment environment);
  static std::shared_ptr<SnapshotSampler> create(Sources sources, NetworkIntervals networkIntervals);

  // The live readers of this machine. `processes` is the app's one shared
  // process source (the helper's, with its own reading as fallback); when
  // null a new one is made.
  static Sources liveSources(std::shared_ptr<core::ProcessSource> processes = nullptr);
  // A sampler over the live readers with the app's network spacing.
  static std::shared_ptr<SnapshotSampler> live(std::shared_ptr<core::ProcessSource> processes = nullptr);

  // One snapshot without the app's pipeline: a fresh sampler over fresh live
  // readers (no sensors) takes a tick, waits `interval` on the continuous
  // clock and returns its second tick, whose rates cover that interval. The
  // processes come from `processes`, or from the app's own reading when it is
  // null. A stop request ends the wait early; the second tick is then taken
  // at once. Blocks the caller; never fails. Not to be called from the
  // sampling executor.
  static core::Snapshot oneShot(core::Duration interval, std::stop_token stop = {},
                                std::shared_ptr<core::ProcessSource> processes = nullptr);

  ~SnapshotSampler() override;
  SnapshotSampler(const SnapshotSampler&) = delete;
  SnapshotSampler& operator=(const SnapshotSampler&) = delete;

  // SnapshotSource. All return at once.
  using core::SnapshotSource::snapshots;
  core::LatestValueStream<core::SharedSnapshot> snapshots(core::LatestValueCallback onArrival) override;
  void setCadence(core::SamplingCadence cadence) override;
  void setSensorDemand(bool wanted) override;
  void setSystemDetail(bool wanted) override;
  void setGPUDetail(bool wanted) override;
  // Never below one second; no upper bound here.
  void setVisibleInterval(core::Duration interval) override;

  // One tick (blocking; see above). Every tick produces a snapshot: a failing
  // source contributes a fixed fallback figure. A tick longer than 50 ms is
  // logged.
  core::Snapshot tick();

  // How long the last tick took (blocking).
  core::Duration lastTickDuration();

  // How many loops have started and not yet ended (blocking). At most one
  // once the sampler is settled; for tests.
  int runningLoops();

 private:
  // Everything the sampler keeps, in SnapshotSamplerImpl.h.
  class Impl;

  SnapshotSampler(Sources sources, NetworkIntervals networkIntervals, Environment environment);

  std::unique_ptr<Impl> impl_;
};

}  // namespace ombrelith::grouping
