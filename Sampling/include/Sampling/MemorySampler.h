#pragma once

// The live memory source: page counts, swap in use and the kernel's pressure
// and available-memory levels, read afresh on every call. Runs on the sampling
// executor, one call at a time.

#include <cstdint>
#include <expected>

#include "Core/Foundation/Log.h"
#include "Core/Records/MemorySource.h"
#include "Platform/MemoryInfo.h"
#include "Platform/SystemRoots.h"
#include "Sampling/MemoryMath.h"

namespace ombrelith::sampling {

class MemorySampler final : public core::MemorySource {
 public:
  // Fixes the page size and the installed memory for the sampler's life.
  explicit MemorySampler(platform::SystemRoots roots = {});

  // Fails with the `kernel` case carrying the errno when the page counts
  // cannot be read. Swap that cannot be read counts as 0; pressure and
  // available level that cannot be read count as normal and 100.
  std::expected<core::MemoryStats, core::SamplingError> read() override;

  std::expected<VMPageCounts, core::SamplingError> readPages();
  // 0 when it cannot be read; a failure is logged once until a read succeeds
  // again, not on every tick.
  std::uint64_t swapUsedBytes();

  std::uint64_t pageSize() const { return pageSize_; }
  std::uint64_t totalBytes() const { return totalBytes_; }

 private:
  std::uint64_t swapFrom(const std::expected<platform::MemoryInfo, platform::PlatformError>& info);

  platform::SystemRoots roots_;
  std::uint64_t pageSize_ = 0;
  std::uint64_t totalBytes_ = 0;
  core::LogOnce swapFailure_;
};

}  // namespace ombrelith::sampling
