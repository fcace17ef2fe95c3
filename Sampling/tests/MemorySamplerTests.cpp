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
  } cases[] = {{1, core::MemoryPressure::normal},  {2, core::MemoryPressure::warning},
               {4, core::MemoryPressure::critical}, {0, core::MemoryPressure::normal},
               {3, core::MemoryPressure::normal},  {5, core::MemoryPressure::normal}};
  for (const auto& c : cases) EXPECT_EQ(MemoryMath::pressure(c.level), c.pressure) << c.level;
}

TEST(MemoryMath, Figures) {
  VMPageCounts pages{.internalPages = 100, .wiredPages = 20, .compressorPages = 5, .externalPages = 40,
                     .purgeablePages = 10};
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
  EXPECT_EQ(text,
            R"({"internalPages":1,"wiredPages":2,"compressorPages":3,"externalPages":4,"purgeablePages":5})");
  EXPECT_EQ(core::json::decodeText<VMPageCounts>(text), pages);
}

TEST(MemorySampler, Laptop) {
  MemorySampler sampler(platform::SystemRoots::under(fixtures / "metrics-laptop"));
  auto stats = sampler.read();
  ASSERT_TRUE(stats) << stats.error().describe();
  EXPECT_EQ(stats->totalBytes, 16'384'000 * KiB);
  EXPECT_EQ(stats->appBytes, (4'000'000 + 96'000) * KiB);             // anonymous plus shared memory
  EXPECT_EQ(stats->wiredBytes, (20'000 + 60'000 + 120'000) * KiB);    // stacks, page tables, unreclaimable slabs
  EXPECT_EQ(stats->compressedBytes, 40'000 * KiB);                    // zswap's pool
  EXPECT_EQ(stats->cachedFilesBytes, 3'000'000 * KiB);
  EXPECT_EQ(stats->usedBytes, stats->appBytes + stats->wiredBytes + stats->compressedBytes);
  EXPECT_EQ(stats->swapUsedBytes, (8'388'604 - 7'340'028) * KiB);
  EXPECT_EQ(stats->pressure, core::MemoryPressure::warning);  // 12.5 % of the last 10 s stalled
  EXPECT_EQ(stats->availableLevel, 50);
}

TEST(MemorySampler, DesktopWithoutSwapOrPressureFigures) {
  testing::SamplerLog log;
  MemorySampler sampler(platform::SystemRoots::under(fixtures / "metrics-desktop"));
  for (int tick = 0; tick < 3; ++tick) {
    auto stats = sampler.read();
    ASSERT_TRUE(stats) << stats.error().describe();
    EXPECT_EQ(stats->swapUsedBytes, 0u);
    EXPECT_EQ(stats->pressure, core::MemoryPressure::normal);  // no stall figures
    EXPECT_EQ(stats->availableLevel, 100);                      // no MemAvailable line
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
  EXPECT_GE(stats->availableLevel, 0);
  EXPECT_LE(stats->availableLevel, 100);
}

}  // namespace memory_sampler_tests
}  // namespace ombrelith::sampling
