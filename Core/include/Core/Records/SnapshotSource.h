#pragma once

// The stream of snapshots of the whole machine.
//
// Live and simulated implementations share this contract; the set of sources
// is chosen once at start-up and replaced together when the simulated-data
// setting changes. Every requirement is a blocking call made on the
// implementation's executor, never on the interface thread; a requirement
// that can fail answers std::expected and the caller decides what a failure
// means (the snapshot sampler goes on with an empty or absent figure).

#include <memory>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/LatestValue.h"
#include "Core/Records/SamplingCadence.h"
#include "Core/Records/Snapshot.h"

namespace ombrelith::core {

// One snapshot as it is handed out: shared by every subscriber and never
// changed, so publishing costs no copy per subscriber.
using SharedSnapshot = std::shared_ptr<const Snapshot>;

// The stream of snapshots of the whole machine.
class SnapshotSource {
 public:
  virtual ~SnapshotSource() = default;

  // A new stream for one subscriber. It receives the most recent snapshot at
  // once when one exists, and only the newest snapshot when it falls behind,
  // never a backlog. Ending the stream removes the subscriber. With
  // `onArrival`, the subscriber is called back when a snapshot waits (on the
  // sampler's thread: the call must be cheap, see LatestValue.h) and reads it
  // with tryNext(), so a model on the interface thread needs no thread of its
  // own to wait in.
  virtual LatestValueStream<SharedSnapshot> snapshots(LatestValueCallback onArrival) = 0;
  LatestValueStream<SharedSnapshot> snapshots() { return snapshots(nullptr); }

  // Switching from idle to visible must not wait for the idle interval to run
  // out: the next tick comes promptly.
  virtual void setCadence(SamplingCadence cadence) = 0;

  // The four detail switches do nothing unless a source supports them.

  // Whether some view currently wants fresh temperature and fan readings.
  virtual void setSensorDemand(bool wanted) { (void)wanted; }
  // Whether full usage figures are wanted for the system's own processes.
  virtual void setSystemDetail(bool wanted) { (void)wanted; }
  // The tick interval while the cadence is visible.
  virtual void setVisibleInterval(Duration interval) { (void)interval; }
  // Whether per-process GPU figures are wanted.
  virtual void setGPUDetail(bool wanted) { (void)wanted; }
};

}  // namespace ombrelith::core
