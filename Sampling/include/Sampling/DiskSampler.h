#pragma once

// The live disk source: whole-machine disk throughput from the counters of
// the hardware disks, and the mounted local volumes with their capacity and
// free space, the boot volume first.
//
// Like every sampler it runs on the sampling executor: its calls are made one
// at a time from there, so it holds no lock.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/Records/DiskSource.h"
#include "Platform/BlockDevices.h"
#include "Platform/MountTable.h"
#include "Platform/SystemRoots.h"
#include "Sampling/DiskMath.h"

namespace ombrelith::sampling {

class DiskSampler final : public core::DiskSource {
 public:
  // A clock that stops while the machine sleeps, so that a rate measured
  // across a suspend is not diluted by the time asleep.
  using Instant = std::chrono::steady_clock::time_point;
  using Clock = std::function<Instant()>;

  // The driver list and the volume list are rebuilt when this old.
  static constexpr std::chrono::seconds listMaximumAge{30};
  // A volume's full capacity read is repeated when this old.
  static constexpr std::chrono::seconds baselineMaximumAge{1800};

  // What a full read of one volume learns.
  struct VolumeResources {
    bool isLocal = false;
    std::optional<std::string> name;  // the file system's label
    std::optional<std::string> uuid;  // the file system's UUID
    std::optional<std::uint64_t> totalBytes;
    // Free space for important use, counting space the system could free on
    // demand. Linux file systems report no such figure, so the live reader
    // leaves it absent and the plain available bytes are used.
    std::optional<std::uint64_t> importantFreeBytes;
    std::optional<std::uint64_t> availableBytes;
    friend bool operator==(const VolumeResources&, const VolumeResources&) = default;
  };

  // What the sampler reads of the system; tests substitute their own.
  class Facility {
   public:
    virtual ~Facility() = default;
    // Every line of the kernel's disk statistics; absent when unreadable.
    virtual std::optional<std::vector<platform::DiskStatsLine>> diskStatistics() = 0;
    // The whole disks the kernel knows; empty when they cannot be listed.
    virtual std::vector<std::string> wholeDisks() = 0;
    virtual bool hasHardwareDevice(const std::string& disk) = 0;
    // The mounted volumes a person would see, in mount order; absent when the
    // mount table cannot be read.
    virtual std::optional<std::vector<platform::MountInfoEntry>> mountedVolumes() = 0;
    // The mount points of every network file system.
    virtual std::set<std::string> nonLocalMountPoints() = 0;
    // Available bytes and file-system identifier; absent when statvfs fails.
    virtual std::optional<platform::FileSystemFigures> statfsFigures(const std::string& path) = 0;
    // The full read; absent when it fails.
    virtual std::optional<VolumeResources> volumeResources(const platform::MountInfoEntry& volume) = 0;
  };

  // The system under the given roots; the mount table and udev's disk links
  // (by-uuid, by-label) are read from the given places.
  static std::unique_ptr<Facility> liveFacility(const platform::SystemRoots& roots = {},
                                                const std::filesystem::path& mountInfo = "/proc/self/mountinfo",
                                                const std::filesystem::path& diskLinks = "/dev/disk");

  DiskSampler();
  explicit DiskSampler(std::unique_ptr<Facility> facility, Clock clock = std::chrono::steady_clock::now);

  // Never fails: what cannot be read is left out, and with nothing readable
  // the rates are 0 and the lists empty.
  std::expected<core::DiskStats, core::SamplingError> read() override;

 private:
  struct VolumeBaseline {
    std::string id;
    std::string name;
    std::uint64_t totalBytes = 0;
    std::optional<std::uint64_t> importantFree;
    std::optional<std::uint64_t> availableFree;
    std::optional<std::uint64_t> fileSystemID;
    Instant readAt;
  };

  struct Previous {
    DiskCounterMap counters;
    Instant at;
  };

  DiskCounterMap driverCounters(Instant now);
  void listDrivers(Instant now);
  std::vector<core::VolumeStats> volumes(Instant now);
  std::optional<core::VolumeStats> volume(const platform::MountInfoEntry& mount, Instant now);

  std::unique_ptr<Facility> facility_;
  Clock clock_;
  // Volume state.
  std::vector<platform::MountInfoEntry> volumeMounts_;
  std::optional<Instant> volumesListedAt_;
  std::map<std::string, VolumeBaseline> baselines_;
  // Disk state.
  std::optional<Previous> previous_;
  std::unordered_map<std::string, bool> isVirtual_;
  std::vector<std::string> drivers_;
  std::optional<Instant> driversListedAt_;
};

}  // namespace ombrelith::sampling
