#include <gtest/gtest.h>

#include <filesystem>

#include "Core/Foundation/JsonCoding.h"
#include "SamplerLog.h"
#include "Sampling/MemorySampler.h"
#include "Testing/Fixtures.h"

namespace ombrelith::sampling {
namespace memory_sampler_tests {

using ombrelith::testing::fixtures;
constexpr std::uint64_t KiB = 1024;

TEST(MemoryMath, PressureLevels) {
  struct Case {
    std::int64_t level;
    core::MemoryPressure pressure;
  } cases[] = {{1, core::MemoryPressure::normal},   {2, core::MemoryPressure::warning},
               {4, core::MemoryPressure::critical}, {0, core::MemoryPressure::normal},
               {3, core::MemoryPressure::normal},   {5, core::MemoryPressure::normal}};
  for (const auto& c : cases) EXPECT_EQ(MemoryMath::pressure(c.level), c.pressure) << c.level;
}

TEST(MemoryMath, Figures) {
  VMPageCounts pages{
      .internalPages = 100, .wiredPages = 20, .compressorPages = 5, .externalPages = 40, .purgeablePages = 10};
  auto stats = MemoryMath::stats(pages, 4096, 1'000'000, 777, 2, 150);
  EXPECT_EQ(stats.appBytes, 90u * 4096);
  EXPECT_EQ(stats.wiredBytes, 20u * 4096);
  EXPECT_EQ(stats.compressedBytes, 5u * 4096);
  EXPECT_EQ(stats.usedBytes, 115u * 4096);
  EXPECT_EQ(stats.cachedFilesBytes, 50u * 4096);  // purgeable counts with cached files
  EXPECT_EQ(stats.swapUsedBytes, 777u);
  EXPECT_EQ(stats.totalBytes, 1'000'000u);
  EXPECT_EQ(stats.pressure, core::MemoryPressure::warning);
  EXPECT_EQ(stats.availableLevel, 100);

  // More purgeable than internal pages: no app memory, not a wrapped figure.
  pages.purgeablePages = 150;
  EXPECT_EQ(MemoryMath::stats(pages, 4096, 0, 0, 1, -5).appBytes, 0u);
  EXPECT_EQ(MemoryMath::stats(pages, 4096, 0, 0, 1, -5).availableLevel, 0);
}

TEST(MemoryMath, SwapFromMeminfo) {
  platform::MemoryInfo info;
  EXPECT_EQ(MemoryMath::swapUsed(info).error(), std::make_error_code(std::errc::no_message_available));
  info.swapTotal = 0;
  info.swapFree = 0;
  EXPECT_EQ(MemoryMath::swapUsed(info), 0u);  // no swap configured is a reading, not a failure
  info.swapTotal = 100;
  info.swapFree = 200;
  EXPECT_EQ(MemoryMath::swapUsed(info).error(), std::make_error_code(std::errc::invalid_argument));
}

TEST(MemoryMath, PageCountsJSON) {
  VMPageCounts pages{1, 2, 3, 4, 5};
  auto text = core::json::encodeText(pages);
  EXPECT_EQ(text, R"({"internalPages":1,"wiredPages":2,"compressorPages":3,"externalPages":4,"purgeablePages":5})");
  EXPECT_EQ(core::json::decodeText<VMPageCounts>(text), pages);
}

TEST(MemorySampler, Laptop) {
  MemorySampler sampler(platform::SystemRoots::under(fixtures / "metrics-laptop"));
  auto stats = sampler.read();
  ASSERT_TRUE(stats) << stats.error().describe();
  EXPECT_EQ(stats->totalBytes, 16'384'000 * KiB);
  EXPECT_EQ(stats->usedBytes, (16'384'000 - 8'192'000) * KiB);           // total minus MemAvailable
  EXPECT_EQ(stats->appBytes, (4'000'000 + 96'000) * KiB);                // anonymous plus shared memory
  EXPECT_EQ(stats->compressedBytes, 40'000 * KiB);                       // zswap's pool
  EXPECT_EQ(stats->wiredBytes, (8'192'000 - 4'096'000 - 40'000) * KiB);  // the rest is the kernel's
  EXPECT_EQ(stats->cachedFilesBytes, 3'000'000 * KiB);
  EXPECT_EQ(stats->swapUsedBytes, (8'388'604 - 7'340'028) * KiB);
  EXPECT_EQ(stats->pressure, core::MemoryPressure::warning);  // 12.5 % of the last 10 s stalled
  EXPECT_EQ(stats->availableLevel, 50);
}

// Used is what `free` calls used (total minus MemAvailable), and the parts
// shown under it (app, kernel, compressed) add up to it on every kind of
// machine: zswap, zram as the swap, and one whose listed parts would exceed it.
TEST(MemorySampler, UsedIsTotalLessAvailableAndThePartsAddUpToIt) {
  struct Case {
    const char* tree;
    std::uint64_t total, available;  // kB, as the fixture's meminfo says
    std::uint64_t app, compressed;   // bytes
    std::uint64_t cached;            // bytes
  } cases[] = {
      // The kernel holds far more than its listed slabs, stacks and tables.
      {"memory-zswap", 24'682'080, 23'268'444, (806'972 + 13'532) * KiB, 65'536 * KiB, (3'941'268 + 1'257'572) * KiB},
      // zram is the swap: its devices' RAM is the compressed memory, not zswap's empty pool.
      {"memory-zram", 7'990'272, 2'109'440, (4'312'064 + 231'424) * KiB, 285'212'672ull + 268'435'456ull,
       (905'216 + 874'496) * KiB},
      // Compressed plus app would exceed used: app is cut, the kernel's share
      // is 0, and cached files are cut to what is not used.
      {"memory-tight", 4'000'000, 1'500'000, (2'500'000 - 600'000) * KiB, 600'000 * KiB, 1'500'000 * KiB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tree);
    MemorySampler sampler(platform::SystemRoots::under(fixtures / c.tree));
    auto stats = sampler.read();
    ASSERT_TRUE(stats) << stats.error().describe();
    EXPECT_EQ(stats->totalBytes, c.total * KiB);
    EXPECT_EQ(stats->usedBytes, (c.total - c.available) * KiB);
    EXPECT_EQ(stats->appBytes, c.app);
    EXPECT_EQ(stats->compressedBytes, c.compressed);
    EXPECT_EQ(stats->appBytes + stats->wiredBytes + stats->compressedBytes, stats->usedBytes);
    EXPECT_EQ(stats->cachedFilesBytes, c.cached);
    EXPECT_LE(stats->usedBytes + stats->cachedFilesBytes, stats->totalBytes);
  }
}

TEST(MemoryMath, KernelStatsWithoutAvailableFigure) {
  // Kernels before 3.14 write no MemAvailable: used is the parts they list.
  platform::MemoryInfo info{.memTotal = 1000,
                            .anonPages = 300,
                            .shmem = 20,
                            .kernelStack = 5,
                            .pageTables = 10,
                            .sUnreclaim = 15,
                            .zswap = 50};
  auto stats = MemoryMath::kernelStats(info, std::nullopt, 0, 1, 100);
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->usedBytes, 400u);
  EXPECT_EQ(stats->wiredBytes, 30u);
  EXPECT_EQ(stats->compressedBytes, 50u);
  // Not a meminfo text.
  EXPECT_EQ(MemoryMath::kernelStats({}, std::nullopt, 0, 1, 100).error(), std::make_error_code(std::errc::bad_message));
  // MemAvailable above MemTotal: nothing used, not a wrapped figure.
  info.memAvailable = 2000;
  EXPECT_EQ(MemoryMath::kernelStats(info, 7, 0, 1, 100)->usedBytes, 0u);
}

TEST(MemorySampler, DesktopWithoutSwapOrPressureFigures) {
  testing::SamplerLog log;
  MemorySampler sampler(platform::SystemRoots::under(fixtures / "metrics-desktop"));
  for (int tick = 0; tick < 3; ++tick) {
    auto stats = sampler.read();
    ASSERT_TRUE(stats) << stats.error().describe();
    EXPECT_EQ(stats->swapUsedBytes, 0u);
    EXPECT_EQ(stats->pressure, core::MemoryPressure::normal);  // no stall figures
    EXPECT_EQ(stats->availableLevel, 100);                     // no MemAvailable line
  }
  // The missing swap figures are said once, not on every tick.
  EXPECT_EQ(log.count("swap in /proc/meminfo unavailable: "), 1u);
}

TEST(MemorySampler, UnreadableCountsFail) {
  MemorySampler sampler(platform::SystemRoots::under(fixtures / "absent"));
  auto stats = sampler.read();
  ASSERT_FALSE(stats);
  EXPECT_EQ(stats.error(), core::SamplingError::kernel(ENOENT));
}

TEST(MemorySampler, ThisMachine) {
  if (!std::filesystem::exists("/proc/meminfo")) GTEST_SKIP() << "/proc/meminfo is absent here";
  MemorySampler sampler;
  auto stats = sampler.read();
  ASSERT_TRUE(stats) << stats.error().describe();
  EXPECT_GT(stats->totalBytes, 0u);
  EXPECT_GT(stats->appBytes, 0u);
  EXPECT_LE(stats->usedBytes, stats->totalBytes);
  EXPECT_EQ(stats->appBytes + stats->wiredBytes + stats->compressedBytes, stats->usedBytes);
  EXPECT_GE(stats->availableLevel, 0);
  EXPECT_LE(stats->availableLevel, 100);
}

}  // namespace memory_sampler_tests
}  // namespace ombrelith::sampling
