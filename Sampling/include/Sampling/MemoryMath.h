#pragma once

// Turning the kernel's page counts, swap use and pressure figures into one
// tick's memory figures.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <system_error>

#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/SamplingError.h"
#include "Core/Records/SystemSample.h"
#include "Platform/MemoryInfo.h"

namespace ombrelith::sampling {

// The page counts the figures are made of.
struct VMPageCounts {
  std::uint64_t internalPages = 0;    // anonymous memory owned by processes
  std::uint64_t wiredPages = 0;       // memory that can never be reclaimed or swapped
  std::uint64_t compressorPages = 0;  // pages holding compressed memory
  std::uint64_t externalPages = 0;    // file-backed page cache
  std::uint64_t purgeablePages = 0;   // memory owners marked as discardable

  friend bool operator==(const VMPageCounts&, const VMPageCounts&) = default;
};
OMBRELITH_RECORD(VMPageCounts, internalPages, wiredPages, compressorPages, externalPages, purgeablePages);

OMBRELITH_JSON_CODING(VMPageCounts);

struct MemoryMath {
  // 2 warning, 4 critical, anything else normal.
  static core::MemoryPressure pressure(std::int64_t level);

  // App memory is internal minus purgeable pages (0, never wrapped, when
  // purgeable is larger); used is app plus wired plus compressed; cached files
  // are external plus purgeable pages; the available level is clamped to
  // 0...100. Products and sums are unsigned 64-bit.
  static core::MemoryStats stats(const VMPageCounts& pages, std::uint64_t pageSize, std::uint64_t totalBytes,
                                 std::uint64_t swapUsedBytes, std::int64_t pressureLevel, std::int64_t availableLevel);

  // The page counts from /proc/meminfo: internal is anonymous plus shared
  // memory (tmpfs and shared mappings live in RAM like anonymous memory, though
  // the kernel lists them under Cached); wired is the kernel's own
  // unreclaimable memory (stacks, page tables, unreclaimable slabs);
  // compressor is the compressed swap cache (zswap); external is the
  // file-backed cache; purgeable is 0 (Linux has no such class). Lines the
  // kernel does not write count as 0. EBADMSG without MemTotal or AnonPages
  // (not a meminfo text).
  static std::expected<VMPageCounts, std::error_code> pages(const platform::MemoryInfo& info, std::uint64_t pageSize);

  // One tick's figures as the kernel accounts for them, the way `free` and
  // the desktop's system monitors read them: used is MemTotal minus
  // MemAvailable (the memory that could not be handed to a new program without
  // swapping). Its parts add up to it exactly: compressed is the RAM the zram
  // swap areas hold when there are any (`zramBytes`), else zswap's pool; app
  // memory is anonymous plus shared memory; wired is what is left, the
  // kernel's own (slabs, page tables, stacks, buffers it cannot give back,
  // driver memory). A part that would exceed what is left of used is cut to
  // it, in the order compressed, app. Without a MemAvailable line (kernels
  // before 3.14) used is the sum of the parts the kernel lists (app, stacks,
  // page tables, unreclaimable slabs, compressed). Cached files are the
  // file-backed cache, cut to the memory not used, so used, cached and free
  // add up to the total. EBADMSG without MemTotal or AnonPages.
  static std::expected<core::MemoryStats, std::error_code> kernelStats(const platform::MemoryInfo& info,
                                                                       std::optional<std::uint64_t> zramBytes,
                                                                       std::uint64_t swapUsedBytes,
                                                                       std::int64_t pressureLevel,
                                                                       std::int64_t availableLevel);

  // Swap in use: SwapTotal minus SwapFree (0 when no swap is configured).
  // ENODATA when either line is missing, EINVAL when free exceeds total.
  static std::expected<std::uint64_t, std::error_code> swapUsed(const platform::MemoryInfo& info);
};

}  // namespace ombrelith::sampling
