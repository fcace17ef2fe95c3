#pragma once

// The arithmetic and parsing behind the disk figures, kept apart from the
// sampler so that every rule runs without the system: block counters from
// the kernel's disk statistics, throughput and operation rates, the totals,
// which disks count, and the volume list's filter, free-space estimate and
// order.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/SystemSample.h"
#include "Platform/MountTable.h"

namespace ombrelith::sampling {

// The cumulative counters of one disk.
struct BlockCounters {
  std::uint64_t bytesRead = 0;
  std::uint64_t bytesWritten = 0;
  std::optional<std::uint64_t> reads;   // operations; absent when the disk does not report them
  std::optional<std::uint64_t> writes;

  friend bool operator==(const BlockCounters&, const BlockCounters&) = default;
};
OMBRELITH_RECORD(BlockCounters, bytesRead, bytesWritten, reads, writes);

OMBRELITH_JSON_CODING(BlockCounters);

// Counters of every counted disk, by the disk's kernel name.
using DiskCounterMap = std::unordered_map<std::string, BlockCounters>;

struct DiskMath {
  DiskMath() = delete;

  // The kernel counts disk traffic in 512-byte sectors, whatever the disk's
  // own sector size.
  static constexpr std::uint64_t sectorBytes = 512;

  // One disk's line of /proc/diskstats (the numbers after the name) to its
  // counters: none unless the sectors read and written are both there.
  static std::optional<BlockCounters> counters(const std::vector<std::uint64_t>& statistics);

  // Read and write bytes per second over the disks present in both maps;
  // 0 and 0 without a previous map or when `elapsed` is not above 0.
  static std::pair<double, double> byteRates(const std::optional<DiskCounterMap>& previous,
                                             const DiskCounterMap& current, double elapsed);

  // Operations per second for one counter (`&BlockCounters::reads` or
  // `::writes`): none when a current disk lacks it, else the rate over the
  // disks that have it in both maps.
  static std::optional<double> operationRate(std::optional<std::uint64_t> BlockCounters::*counter,
                                             const DiskCounterMap& current,
                                             const std::optional<DiskCounterMap>& previous, double elapsed);

  // The sums over every disk (wrapping like the counters); none without
  // disks. An operation count is absent when any disk lacks it.
  static std::optional<core::DiskTotals> totals(const DiskCounterMap& counters);

  // Whether a whole disk is one the kernel makes up (a loop image, a RAM
  // disk, zram, a device-mapper or md volume, a network block device) rather
  // than hardware: those are never counted, and the bytes of mapped volumes
  // already count on the disks below them.
  static bool isVirtual(std::string_view disk, bool hasHardwareDevice);

  // The volumes, in order, whose mount point is not in `excluding`.
  static std::vector<platform::MountInfoEntry> localVolumes(const std::vector<platform::MountInfoEntry>& volumes,
                                                            const std::set<std::string>& excluding);

  // The free figure between two full reads of a volume: the free space for
  // important use at the full read, moved by the change in plain available
  // bytes since then, capped at the total.
  static std::uint64_t estimatedFree(std::optional<std::uint64_t> important,
                                     std::optional<std::uint64_t> availableThen,
                                     std::optional<std::uint64_t> availableNow, std::uint64_t total);

  // The boot volume first, then by name in the Finder-like order; volumes
  // that compare equal keep their order.
  static std::vector<core::VolumeStats> sortedVolumes(std::vector<core::VolumeStats> volumes,
                                                      const std::optional<std::string>& bootID);

  // The last component of a mount point ("/" for the root).
  static std::string lastPathComponent(std::string_view path);
};

}  // namespace ombrelith::sampling
