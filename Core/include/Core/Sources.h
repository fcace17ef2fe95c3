#pragma once

// The contracts through which every live reading of the machine is reached.
// Each has a live implementation (the samplers, the snapshot sampler, the
// app resolver, per-app audio) and a simulated one; the whole set is chosen
// once at start-up and replaced together when the simulated-data setting
// changes. Callers hold them as references or pointers to these interfaces.
//
// Every requirement is a blocking call: callers make it on the implementation's
// executor (most live sources run on the sampling executor), never on the
// interface thread. A requirement that can fail answers std::expected; the
// caller decides what to do with a failure (the snapshot sampler goes on with
// an empty or absent figure for that tick).

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/AppIdentity.h"
#include "Core/AudioRecords.h"
#include "Core/Date.h"
#include "Core/LatestValue.h"
#include "Core/ProcessReading.h"
#include "Core/SamplingCadence.h"
#include "Core/SamplingError.h"
#include "Core/Snapshot.h"
#include "Core/SystemSample.h"

namespace ombrelith::core {

class CPUSource {
 public:
  virtual ~CPUSource() = default;
  virtual std::expected<CPUStats, SamplingError> read() = 0;
};

class MemorySource {
 public:
  virtual ~MemorySource() = default;
  virtual std::expected<MemoryStats, SamplingError> read() = 0;
};

class DiskSource {
 public:
  virtual ~DiskSource() = default;
  virtual std::expected<DiskStats, SamplingError> read() = 0;
};

class NetworkSource {
 public:
  virtual ~NetworkSource() = default;
  virtual std::expected<NetworkStats, SamplingError> read() = 0;
};

class GPUSource {
 public:
  virtual ~GPUSource() = default;
  // Nothing when the machine's graphics cannot be read.
  virtual std::expected<std::optional<GPUStats>, SamplingError> read() = 0;
  // Each process's accumulated GPU time, growing for the life of the process,
  // in whatever unit the reader obtains; callers turn the growth between two
  // passes into a per-process percent. Empty when nothing can be read.
  virtual std::unordered_map<std::int32_t, std::uint64_t> processGPUTimes() = 0;
};

class BatterySource {
 public:
  virtual ~BatterySource() = default;
  // Nothing on a machine without a battery.
  virtual std::expected<std::optional<BatteryStats>, SamplingError> read() = 0;
};

class SensorSource {
 public:
  virtual ~SensorSource() = default;
  // Temperatures, fans and accessory batteries.
  virtual std::expected<SensorStats, SamplingError> read() = 0;
};

class ProcessSource {
 public:
  virtual ~ProcessSource() = default;

  // One reading for every process the source can see.
  virtual std::expected<std::vector<ProcessReading>, SamplingError> sample() = 0;

  // The same list, but the processes in `skippingUsageFor` may come back
  // without their usage counters (isComplete false, counters zero): callers
  // pass the ids whose usage they do not need this tick. A source that cannot
  // skip answers with full readings for every process.
  virtual std::expected<std::vector<ProcessReading>, SamplingError> sampleSkippingUsage(
      const std::set<std::int32_t>& skippingUsageFor) {
    (void)skippingUsageFor;
    return sample();
  }
};

class AppResolver {
 public:
  virtual ~AppResolver() = default;
  // The identity each process belongs to, by process id: an app, a terminal,
  // the system identities, or AppIdentity::other for a process of no app.
  virtual std::unordered_map<std::int32_t, AppIdentity> resolve(const std::vector<ProcessReading>& readings) = 0;
};

// The stream of snapshots of the whole machine.
class SnapshotSource {
 public:
  virtual ~SnapshotSource() = default;

  // A new stream for one subscriber. It receives the most recent snapshot at
  // once when one exists, and only the newest snapshot when it falls behind,
  // never a backlog. Ending the stream removes the subscriber.
  virtual LatestValueStream<Snapshot> snapshots() = 0;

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

// The readings of accessory batteries (mice, keyboards, trackpads,
// earphones) as they are now.
class PeripheralBatterySource {
 public:
  virtual ~PeripheralBatterySource() = default;
  // Empty when there are none.
  virtual std::vector<PeripheralBattery> batteries() = 0;
};

// The command-line arguments of a process, for the processes whose kind
// depends on them. Answers at once (no executor needed).
class ProcessArgumentReading {
 public:
  virtual ~ProcessArgumentReading() = default;
  // In order; empty when they cannot be read (the process is gone or not
  // readable).
  virtual std::vector<std::string> arguments(std::int32_t pid) = 0;
};

// Why a change to an app's audio failed.
struct AudioChangeFailure {
  // The app lacks the permission to change other apps' audio.
  bool needsPermission = false;
  // The localized sentence to show the user.
  std::string message;

  const std::string& describe() const { return message; }

  friend bool operator==(const AudioChangeFailure&, const AudioChangeFailure&) = default;
};

// Per-app volume: the apps playing sound and the changes made to them.
class AudioSource {
 public:
  virtual ~AudioSource() = default;

  // The apps currently playing audio, with their volume, mute state and output.
  virtual std::vector<AudioClient> clients() = 0;
  virtual std::expected<void, AudioChangeFailure> setVolume(double volume, std::int32_t pid) = 0;
  virtual std::expected<void, AudioChangeFailure> setMuted(bool muted, std::int32_t pid) = 0;
  // Absent: the system's default output.
  virtual std::expected<void, AudioChangeFailure> setOutputDevice(const std::optional<std::string>& deviceUID,
                                                                  std::int32_t pid) = 0;
  // Back to full volume, unmuted, on the system output.
  virtual std::expected<void, AudioChangeFailure> reset(std::int32_t pid) = 0;
  virtual std::expected<std::vector<AudioOutputDevice>, AudioChangeFailure> outputDevices() = 0;
  // Switches per-app volume handling on or off; returns at once.
  virtual void setEnabled(bool enabled) = 0;
};

}  // namespace ombrelith::core
