#pragma once

// The kernel's memory figures (/proc/meminfo) and its memory pressure-stall
// information (/proc/pressure/memory).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Platform/PlatformError.h"
#include "Platform/SystemRoots.h"

namespace ombrelith::platform {

// The /proc/meminfo lines the memory figures are made of, in bytes; a line the
// kernel does not write (an older kernel, a feature compiled out) is absent.
struct MemoryInfo {
  std::optional<std::uint64_t> memTotal;
  std::optional<std::uint64_t> memAvailable;
  std::optional<std::uint64_t> anonPages;   // anonymous memory mapped by processes
  std::optional<std::uint64_t> shmem;       // shared memory and tmpfs, counted inside Cached
  std::optional<std::uint64_t> activeFile;  // file-backed page cache
  std::optional<std::uint64_t> inactiveFile;
  std::optional<std::uint64_t> kernelStack;
  std::optional<std::uint64_t> pageTables;
  std::optional<std::uint64_t> secPageTables;
  std::optional<std::uint64_t> sUnreclaim;  // kernel slabs that cannot be reclaimed
  std::optional<std::uint64_t> zswap;       // the compressed swap cache's own size
  std::optional<std::uint64_t> swapTotal;
  std::optional<std::uint64_t> swapFree;

  friend bool operator==(const MemoryInfo&, const MemoryInfo&) = default;
};

// Unknown lines are ignored; a value with the "kB" unit is scaled to bytes.
MemoryInfo parseMemoryInfo(std::string_view text);
// Fails naming <proc>/meminfo.
std::expected<MemoryInfo, PlatformError> readMemoryInfo(const SystemRoots& roots = {});

// Whether any swap space holds pages, from /proc/swaps (a header line, then
// one line per swap area: name, type, size, used, priority; names have their
// blanks escaped). False with no swap area or none used; absent when a line
// has no whole "used" figure or the file cannot be read.
std::optional<bool> parseSwapInUse(std::string_view text);
std::optional<bool> readSwapInUse(const SystemRoots& roots = {});

// The names of the zram devices that serve as swap areas ("zram0" for a
// "/dev/zram0" line of /proc/swaps), in the file's order.
std::vector<std::string> parseZramSwapDevices(std::string_view swapsText);

// The memory a zram device holds, compressed data and allocator overhead
// together: the third figure of its mm_stat text (in bytes); absent when the
// text has no such whole number.
std::optional<std::uint64_t> parseZramMemoryUsed(std::string_view mmStatText);

// The RAM the zram swap areas hold, summed over <sys>/block/<zram>/mm_stat;
// absent when no zram device is a swap area (or /proc/swaps cannot be read),
// so the compressed memory is zswap's pool. A device whose figure cannot be
// read counts as 0.
std::optional<std::uint64_t> readZramSwapMemory(const SystemRoots& roots = {});

// The share of the last 10 seconds, in percent, in which some task (some) or
// every non-idle task at once (full) was stalled waiting for memory.
struct MemoryStall {
  double someAvg10 = 0;
  std::optional<double> fullAvg10;  // kernels before 5.x wrote only the "some" line

  friend bool operator==(const MemoryStall&, const MemoryStall&) = default;
};

// Absent when the kernel keeps no pressure-stall information (the file is
// missing, or reading it fails with EOPNOTSUPP when it is switched off) or
// the "some" line cannot be read.
std::optional<MemoryStall> parseMemoryStall(std::string_view text);
std::optional<MemoryStall> readMemoryStall(const SystemRoots& roots = {});

}  // namespace ombrelith::platform
