#pragma once

// Per-tick readers and on-demand readers describing one invented machine: 16
// logical CPUs of one kind, 36 GiB of memory, one graphics processor, a
// boot and an archive volume, a battery, two temperature sensors, one fan and
// two accessories. Each per-tick reader keeps its own tick, which every read
// advances, and computes every figure from wanders at that tick, so a run is
// the same every time. Reads of one reader are serialized; none ever fails.

#include <cstdint>
#include <mutex>
#include <vector>

#include "Core/Devices/CPUTopology.h"
#include "Core/Devices/CrashReport.h"
#include "Core/Devices/SoftwareUpdates.h"
#include "Core/Foundation/Clock.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/BatterySource.h"
#include "Core/Records/CPUSource.h"
#include "Core/Records/DiskSource.h"
#include "Core/Records/GPUSource.h"
#include "Core/Records/MemorySource.h"
#include "Core/Records/NetworkSource.h"
#include "Core/Records/PeripheralBatterySource.h"
#include "Core/Records/SensorSource.h"
#include "Core/Slowdown/MacReport.h"
#include "Simulated/SimulatedNames.h"
#include "Simulated/Wander.h"

namespace ombrelith::simulated {

// One level, "CPU", with the 16 logical CPUs 0 to 15, as the live reader
// gives a processor whose cores are all of one kind.
const core::CPUTopology& simulatedTopology();

inline constexpr std::uint64_t simulatedMemoryBytes = 38'654'705'664;  // 36 GiB
inline constexpr const char* simulatedGPUName = SimulatedNames::gpuName.data();
inline constexpr std::uint64_t simulatedGPUMemoryBytes = 2'400'000'000;

class SimulatedCPUSource final : public core::CPUSource {
 public:
  SimulatedCPUSource(std::uint64_t seed, core::CPUTopology topology);
  std::expected<core::CPUStats, core::SamplingError> read() override;

 private:
  std::mutex mutex_;
  const core::CPUTopology topology_;
  const Wander overall_;
  const std::vector<Wander> perCore_;
  std::int64_t tick_ = 0;
};

class SimulatedMemorySource final : public core::MemorySource {
 public:
  explicit SimulatedMemorySource(std::uint64_t seed);
  std::expected<core::MemoryStats, core::SamplingError> read() override;
  // The figures for one wander value; exposed so the pressure steps can be
  // checked at exact values.
  static core::MemoryStats stats(double value);

 private:
  std::mutex mutex_;
  const Wander wander_;
  std::int64_t tick_ = 0;
};

class SimulatedDiskSource final : public core::DiskSource {
 public:
  explicit SimulatedDiskSource(std::uint64_t seed);
  std::expected<core::DiskStats, core::SamplingError> read() override;

 private:
  std::mutex mutex_;
  const Wander read_;
  const Wander write_;
  std::int64_t tick_ = 0;
};

class SimulatedNetworkSource final : public core::NetworkSource {
 public:
  explicit SimulatedNetworkSource(std::uint64_t seed);
  std::expected<core::NetworkStats, core::SamplingError> read() override;

  // The download and upload wander values at the current tick, advancing it
  // as a read would.
  struct Values {
    double down = 0;
    double up = 0;
  };
  Values nextValues();

 private:
  std::mutex mutex_;
  const Wander down_;
  const Wander up_;
  std::int64_t tick_ = 0;
};

class SimulatedGPUSource final : public core::GPUSource {
 public:
  explicit SimulatedGPUSource(std::uint64_t seed);
  std::expected<std::optional<core::GPUStats>, core::SamplingError> read() override;
  // Empty, and the tick stays.
  std::unordered_map<std::int32_t, std::uint64_t> processGPUTimes() override { return {}; }

  // The wander value at the current tick, advancing it as a read would.
  double nextValue();

 private:
  std::mutex mutex_;
  const Wander wander_;
  std::int64_t tick_ = 0;
};

class SimulatedBatterySource final : public core::BatterySource {
 public:
  explicit SimulatedBatterySource(bool hasBattery) : hasBattery_(hasBattery) {}
  // Nothing without a battery; the tick advances all the same.
  std::expected<std::optional<core::BatteryStats>, core::SamplingError> read() override;
  static core::BatteryStats stats(std::int64_t tick);

 private:
  std::mutex mutex_;
  const bool hasBattery_;
  std::int64_t tick_ = 0;
};

class SimulatedSensorSource final : public core::SensorSource {
 public:
  SimulatedSensorSource(std::uint64_t seed, bool hasFans);
  std::expected<core::SensorStats, core::SamplingError> read() override;

 private:
  std::mutex mutex_;
  const Wander wander_;
  const bool hasFans_;
  std::int64_t tick_ = 0;
};

// The two accessories, the earphones draining over the local day.
class SimulatedPeripheralSource final : public core::PeripheralBatterySource {
 public:
  explicit SimulatedPeripheralSource(const core::WallClock& clock = core::WallClock::system(),
                                     core::LocalCalendar calendar = core::LocalCalendar::current());
  std::vector<core::PeripheralBattery> batteries() override;

 private:
  std::mutex mutex_;
  const core::WallClock& clock_;
  const core::LocalCalendar calendar_;
};

// Three reports made against the clock; those at or after `since`.
class SimulatedCrashReports final : public core::CrashReportSource {
 public:
  explicit SimulatedCrashReports(const core::WallClock& clock = core::WallClock::system()) : clock_(clock) {}
  std::vector<core::CrashReport> reports(core::Date since) override;

 private:
  const core::WallClock& clock_;
};

class SimulatedSoftwareUpdates final : public core::SoftwareUpdateSource {
 public:
  explicit SimulatedSoftwareUpdates(const core::WallClock& clock = core::WallClock::system()) : clock_(clock) {}
  std::vector<core::PendingUpdate> pendingUpdates() override;
  std::vector<core::InstalledUpdate> installedUpdates(const std::vector<core::AppIdentity>& apps,
                                                      core::Date since) override;

 private:
  const core::WallClock& clock_;
};

class SimulatedMacReports final : public core::MacReportSource {
 public:
  explicit SimulatedMacReports(const core::WallClock& clock = core::WallClock::system()) : clock_(clock) {}
  std::vector<core::MacReport> reports(core::Date since) override;

 private:
  const core::WallClock& clock_;
};

}  // namespace ombrelith::simulated
