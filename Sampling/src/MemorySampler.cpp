/*
 * Reads the machine's memory state on demand and hands the figures to MemoryMath. The constructor
 * fixes page size and total memory once; each read() then takes one meminfo reading and derives
 * swap, availability and the statistics from it. Failing to get meminfo fails the read, while
 * swap, pressure and availability fall back to defaults.
 */
#include "Sampling/MemorySampler.h"

#include <spdlog/logger.h>
#include <unistd.h>

#include <utility>

#include "Platform/MemoryInfo.h"
#include "Sampling/KernelQueries.h"

namespace ombrelith::sampling {

MemorySampler::MemorySampler(platform::SystemRoots roots) : roots_(std::move(roots)) {
  auto size = sysctlInt("hw.pagesize", roots_);
  // Must be settled before the sysconf fallback below, which multiplies a page count by it.
  pageSize_ = size && *size > 0 ? static_cast<std::uint64_t>(*size) : static_cast<std::uint64_t>(::getpagesize());

  if (auto memory = sysctlInt("hw.memsize", roots_); memory && *memory >= 0) {
    totalBytes_ = static_cast<std::uint64_t>(*memory);
  } else {
    // A negative size arrives without an error of its own, so EINVAL stands in for the log line.
    auto error = memory ? core::SamplingError::sysctl((roots_.proc / "meminfo").string(), EINVAL) : memory.error();
    samplingLog()->error("MemTotal in /proc/meminfo unavailable, using sysconf: {}", error.describe());
    long pages = ::sysconf(_SC_PHYS_PAGES);
    // sysconf returns -1 when it cannot tell; the total is then 0.
    totalBytes_ = pages > 0 ? static_cast<std::uint64_t>(pages) * pageSize_ : 0;
  }
}

namespace {

std::expected<VMPageCounts, core::SamplingError> pagesFrom(
    const std::expected<platform::MemoryInfo, platform::PlatformError>& info, std::uint64_t pageSize) {
  if (!info) return std::unexpected(core::SamplingError::kernel(info.error().code.value()));
  auto pages = MemoryMath::pages(*info, pageSize);
  if (!pages) return std::unexpected(core::SamplingError::kernel(pages.error().value()));
  return *pages;
}

}  // namespace

std::expected<VMPageCounts, core::SamplingError> MemorySampler::readPages() {
  return pagesFrom(platform::readMemoryInfo(roots_), pageSize_);
}

std::uint64_t MemorySampler::swapUsedBytes() { return swapFrom(platform::readMemoryInfo(roots_)); }

std::uint64_t MemorySampler::swapFrom(const std::expected<platform::MemoryInfo, platform::PlatformError>& info) {
  // A failed reading and unusable swap lines are folded into one error code, so both take the
  // logging path below.
  auto used = info ? MemoryMath::swapUsed(*info) : std::unexpected(info.error().code);
  if (used) {
    // A good reading rearms the log, so the next run of failures is reported again.
    swapFailure_.reset();
    return *used;
  }
  if (swapFailure_()) {
    auto error = core::SamplingError::kernel(used.error().value());
    samplingLog()->error("swap in /proc/meminfo unavailable: {}", error.describe());
  }
  return 0;
}

std::expected<core::MemoryStats, core::SamplingError> MemorySampler::read() {
  // Page counts and swap come from the same reading of the kernel's figures.
  auto info = platform::readMemoryInfo(roots_);
  if (!info) return std::unexpected(core::SamplingError::kernel(info.error().code.value()));
  // These defaults keep a partial reading useful: unreadable swap counts as 0, pressure level 1
  // maps to normal, and an unknown availability becomes 100.
  auto swap = swapFrom(info);
  auto pressureLevel = sysctlInt("kern.memorystatus_vm_pressure_level", roots_).value_or(1);
  // From the same reading: /proc/meminfo is read once a tick.
  auto availableLevel = availableMemoryLevel(*info).value_or(100);
  auto stats =
      MemoryMath::kernelStats(*info, platform::readZramSwapMemory(roots_), swap, pressureLevel, availableLevel);
  if (!stats) return std::unexpected(core::SamplingError::kernel(stats.error().value()));
  return *stats;
}

}  // namespace ombrelith::sampling
