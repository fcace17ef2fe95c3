/*
 * Turns raw memory figures into the statistics the samplers report, by two separate routes. One
 * counts in pages: pages() builds page counts from the kernel's meminfo figures, and stats()
 * multiplies such counts by a page size. The other, kernelStats(), works in bytes throughout and
 * cuts used memory into parts that add up to it. Nothing is kept between calls, and unusable input
 * comes back as an error code for the caller to wrap.
 */
#include "Sampling/MemoryMath.h"

#include <algorithm>

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::sampling {

// Any level but 2 and 4 counts as normal, so an unknown level never raises an alarm.
core::MemoryPressure MemoryMath::pressure(std::int64_t level) {
  switch (level) {
    case 2:
      return core::MemoryPressure::warning;
    case 4:
      return core::MemoryPressure::critical;
    default:
      return core::MemoryPressure::normal;
  }
}

core::MemoryStats MemoryMath::stats(const VMPageCounts& pages, std::uint64_t pageSize, std::uint64_t totalBytes,
                                    std::uint64_t swapUsedBytes, std::int64_t pressureLevel,
                                    std::int64_t availableLevel) {
  // Purgeable pages are reported as cached below, so they are taken out of the app share. The test
  // guards unsigned subtraction: 5 internal and 8 purgeable pages give 0, not a number near 2^64.
  std::uint64_t appPages = pages.internalPages > pages.purgeablePages ? pages.internalPages - pages.purgeablePages : 0;
  std::uint64_t appBytes = appPages * pageSize;
  std::uint64_t wiredBytes = pages.wiredPages * pageSize;
  std::uint64_t compressedBytes = pages.compressorPages * pageSize;
  return core::MemoryStats{
      .totalBytes = totalBytes,
      .usedBytes = appBytes + wiredBytes + compressedBytes,
      .appBytes = appBytes,
      .wiredBytes = wiredBytes,
      .compressedBytes = compressedBytes,
      .cachedFilesBytes = (pages.externalPages + pages.purgeablePages) * pageSize,
      .swapUsedBytes = swapUsedBytes,
      .pressure = pressure(pressureLevel),
      .availableLevel = std::clamp<std::int64_t>(availableLevel, 0, 100),
  };
}

std::expected<VMPageCounts, std::error_code> MemoryMath::pages(const platform::MemoryInfo& info,
                                                               std::uint64_t pageSize) {
  // The total does not enter the counts, but a reading without it is refused as malformed. A zero
  // page size would divide by zero in count().
  if (!info.memTotal || !info.anonPages || pageSize == 0)
    return std::unexpected(std::make_error_code(std::errc::bad_message));
  // Bytes are added up before the division, so remainders are not lost line by line: 6144 and 2048
  // bytes in 4096-byte pages make 2 pages, not 1. Absent lines count as zero.
  auto count = [pageSize](std::initializer_list<std::optional<std::uint64_t>> lines) {
    std::uint64_t bytes = 0;
    for (const auto& line : lines) bytes += line.value_or(0);
    return bytes / pageSize;
  };
  return VMPageCounts{
      .internalPages = count({info.anonPages, info.shmem}),
      .wiredPages = count({info.kernelStack, info.pageTables, info.secPageTables, info.sUnreclaim}),
      .compressorPages = count({info.zswap}),
      .externalPages = count({info.activeFile, info.inactiveFile}),
      .purgeablePages = 0,
  };
}

std::expected<core::MemoryStats, std::error_code> MemoryMath::kernelStats(const platform::MemoryInfo& info,
                                                                          std::optional<std::uint64_t> zramBytes,
                                                                          std::uint64_t swapUsedBytes,
                                                                          std::int64_t pressureLevel,
                                                                          std::int64_t availableLevel) {
  if (!info.memTotal || !info.anonPages) return std::unexpected(std::make_error_code(std::errc::bad_message));
  auto sum = [](std::initializer_list<std::optional<std::uint64_t>> lines) {
    std::uint64_t bytes = 0;
    for (const auto& line : lines) bytes += line.value_or(0);
    return bytes;
  };
  const std::uint64_t total = *info.memTotal;
  // A known zram figure replaces zswap and is not added to it, even when it is 0.
  const std::uint64_t compressedPool = zramBytes ? *zramBytes : info.zswap.value_or(0);
  const std::uint64_t appMemory = sum({info.anonPages, info.shmem});

  std::uint64_t used = 0;
  // The minimum keeps the subtraction from wrapping if more is available than the total. Without
  // an availability figure, used memory is summed from its parts and capped at the total.
  if (info.memAvailable)
    used = total - std::min(*info.memAvailable, total);
  else
    used = std::min(total, appMemory + compressedPool +
                               sum({info.kernelStack, info.pageTables, info.secPageTables, info.sUnreclaim}));

  // Compressed memory claims its share of used first, app memory takes from what remains, and
  // wired gets the rest, so the three always add up to used. With used 60, a pool of 10 and app
  // memory of 30, wired is 20; with app memory of 70, app is cut to 50 and wired is 0.
  const std::uint64_t compressed = std::min(compressedPool, used);
  const std::uint64_t app = std::min(appMemory, used - compressed);
  return core::MemoryStats{
      .totalBytes = total,
      .usedBytes = used,
      .appBytes = app,
      .wiredBytes = used - compressed - app,
      .compressedBytes = compressed,
      .cachedFilesBytes = std::min(sum({info.activeFile, info.inactiveFile}), total - used),
      .swapUsedBytes = swapUsedBytes,
      .pressure = pressure(pressureLevel),
      .availableLevel = std::clamp<std::int64_t>(availableLevel, 0, 100),
  };
}

std::expected<std::uint64_t, std::error_code> MemoryMath::swapUsed(const platform::MemoryInfo& info) {
  // Absent lines and contradictory ones get different errors. A machine with no swap, 0 total and
  // 0 free, is no error and yields 0.
  if (!info.swapTotal || !info.swapFree) return std::unexpected(std::make_error_code(std::errc::no_message_available));
  if (*info.swapFree > *info.swapTotal) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  return *info.swapTotal - *info.swapFree;
}

OMBRELITH_JSON_FIELDS(VMPageCounts);

}  // namespace ombrelith::sampling
