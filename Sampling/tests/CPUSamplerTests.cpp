/*
 * Checks how CPU tick counters become load percentages, first in the pure arithmetic and then
 * through the sampler. CPULoadMath turns two sets of per-core ticks into shares, and CounterMath
 * turns two maps of counters into one rate per second. The sampler keeps the counters of its last
 * successful read, so what a read returns depends on the one before it. Its inputs come from
 * reader functions, which the tests point at fixture trees, at a scripted list of answers or at
 * the running machine.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Core/Foundation/JsonCoding.h"
#include "SamplerLog.h"
#include "Sampling/CPUSampler.h"
#include "Sampling/CounterMath.h"
#include "Testing/Fixtures.h"

namespace ombrelith::sampling {
namespace cpu_sampler_tests {

using ombrelith::testing::fixtures;

TEST(CPULoadMath, CounterAdvance) {
  // A 32-bit wrap rule would turn the step from 4'294'967'290 to 4 into an advance of 10, so that
  // row tells the two rules apart.
  struct Case {
    std::uint64_t before, after, advance;
  } cases[] = {
      {100, 250, 150},
      {250, 250, 0},
      {5'000'000, 4'999'999, 0},            // a step back (iowait) is no movement, not a wrap
      {4'294'967'290, 4, 0},                // nor is a large one: the counters are 64-bit
      {5'000'000'000, 5'000'000'123, 123},  // a 64-bit counter is exact
      {0, 6'000'000'000, 6'000'000'000},    // first read of a 64-bit counter: not cut to 32 bits
  };
  for (const auto& c : cases) EXPECT_EQ(CPULoadMath::advance(c.before, c.after), c.advance) << c.before;
}

TEST(CPULoadMath, PerCoreShares) {
  // Ticks are listed as user, system, idle, nice. Core 0 moves by 100, 50, 200 and 50, which is
  // 400 in total: user plus nice makes 150 of 400, or 37.5, and system makes 12.5.
  std::vector<CPUTicks> previous{{100, 50, 800, 50}, {10, 10, 10, 10}, {1000, 0, 5'000'000, 0}, {0, 0, 0, 0}};
  std::vector<CPUTicks> current{{200, 100, 1000, 100}, {10, 10, 10, 10}, {1100, 0, 4'999'999, 0}, {0, 0, 0, 30}};
  auto usage = CPULoadMath::perCore(previous, current);
  ASSERT_EQ(usage.size(), 4u);
  EXPECT_DOUBLE_EQ(usage[0].user, 150.0 / 400 * 100);  // nice counts as user
  EXPECT_DOUBLE_EQ(usage[0].system, 50.0 / 400 * 100);
  EXPECT_EQ(usage[1], (core::CoreUsage{0, 0}));         // nothing moved
  EXPECT_DOUBLE_EQ(usage[2].user, 100);                 // idle stepped back: a busy core reads busy
  EXPECT_DOUBLE_EQ(usage[3].user, 100);                 // only nice time
  EXPECT_DOUBLE_EQ(usage[3].system, 0);
}

TEST(CPULoadMath, FirstReadOrChangedCountMeasuresFromZero) {
  std::vector<CPUTicks> current{{30, 10, 60, 0}, {0, 50, 50, 0}};
  auto first = CPULoadMath::perCore(std::nullopt, current);
  // One old core against two new ones. If the old entry were used for core 0, its user share would
  // be 29 of 97 ticks instead of 30 of 100.
  auto resized = CPULoadMath::perCore(std::vector<CPUTicks>{{1, 1, 1, 1}}, current);
  EXPECT_EQ(first, resized);
  EXPECT_EQ(first, (std::vector<core::CoreUsage>{{30, 10}, {0, 50}}));
}

TEST(CPULoadMath, TicksJSONKeys) {
  auto text = core::json::encodeText(CPUTicks{1, 2, 3, 4});
  // Compared as text, so the key names, their order and the lack of spaces are all fixed here.
  EXPECT_EQ(text, R"({"user":1,"system":2,"idle":3,"nice":4})");
  EXPECT_EQ(core::json::decodeText<CPUTicks>(text), (CPUTicks{1, 2, 3, 4}));
}

TEST(CounterMath, Rate) {
  using Counters = std::unordered_map<std::string, std::uint64_t>;
  Counters before{{"a", 100}, {"b", 500}};
  Counters after{{"a", 300}, {"b", 400}, {"c", 9000}};  // b was reset, c is new
  std::optional<Counters> previous = before;
  // Only a counts: (300 - 100) / 2 = 100. The fall in b adds nothing instead of pulling the sum
  // down, and c has no earlier value to subtract; its 9000 would otherwise lift the rate to 4600.
  EXPECT_DOUBLE_EQ(CounterMath::rate(previous, after, 2), 100);
  EXPECT_EQ(CounterMath::rate(std::optional<Counters>{}, after, 2), 0);
  // Zero or negative elapsed time gives 0, so a clock that stood still or went back yields neither
  // an infinite nor a negative rate.
  EXPECT_EQ(CounterMath::rate(previous, after, 0), 0);
  EXPECT_EQ(CounterMath::rate(previous, after, -1), 0);
}

TEST(CPUSampler, LaptopFirstReadIsTheAverageSinceBoot) {
  // Created before the sampler, because the message counted below is logged while the sampler is
  // being built, before any read.
  testing::SamplerLog log;
  CPUSampler sampler(CPUSampler::liveReaders(platform::SystemRoots::under(fixtures / "metrics-laptop")));
  // No cluster types on this machine: one level in kernel order, said once.
  EXPECT_EQ(log.count("sysfs cluster types unavailable; assuming kernel core order"), 1u);

  auto stats = sampler.read();
  ASSERT_TRUE(stats) << stats.error().describe();
  // The machine's total is the plain mean over the cores: (15 + 50 + 10 + 0) / 4 = 18.75, which is
  // also user 13.75 plus system 5.
  EXPECT_EQ(stats->perCorePercent, (std::vector<double>{15, 50, 10, 0}));
  EXPECT_DOUBLE_EQ(stats->userPercent, 13.75);
  EXPECT_DOUBLE_EQ(stats->systemPercent, 5);
  EXPECT_DOUBLE_EQ(stats->totalPercent, 18.75);
  ASSERT_EQ(stats->clusters.size(), 1u);
  EXPECT_EQ(stats->clusters[0].name, "CPU");
  EXPECT_EQ(stats->clusters[0].coreIndexes, (std::vector<std::int64_t>{0, 1, 2, 3}));
  EXPECT_EQ(stats->loadAverage, (core::LoadAverage{0.52, 0.58, 0.59}));

  // The same counters again: nothing moved since.
  auto again = sampler.read();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->totalPercent, 0);
}

TEST(CPUSampler, HybridClustersFollowTheCoreKinds) {
  CPUSampler sampler(CPUSampler::liveReaders(platform::SystemRoots::under(fixtures / "metrics-hybrid")));
  auto stats = sampler.read();
  ASSERT_TRUE(stats);
  ASSERT_EQ(stats->clusters.size(), 2u);
  EXPECT_EQ(stats->clusters[0].name, "Performance");
  EXPECT_EQ(stats->clusters[0].level, 0);
  // The two clusters split cores 0 to 11 without overlap, eight and four. The sizes differ, unlike
  // in the topology test below, where equal sizes force the fallback.
  EXPECT_EQ(stats->clusters[0].coreIndexes, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_DOUBLE_EQ(stats->clusters[0].percent, 90);
  EXPECT_EQ(stats->clusters[1].name, "Efficiency");
  EXPECT_EQ(stats->clusters[1].coreIndexes, (std::vector<std::int64_t>{8, 9, 10, 11}));
  EXPECT_DOUBLE_EQ(stats->clusters[1].percent, 30);
}

TEST(CPUSampler, TopologyFallsBackToKernelOrder) {
  testing::SamplerLog log;
  std::vector<PerformanceLevel> levels{{"Performance", 4}, {"Efficiency", 4}};
  std::map<std::int64_t, std::string> types;
  for (int cpu = 0; cpu < 8; ++cpu) types[cpu] = cpu < 4 ? "P" : "E";
  // Two levels of the same size cannot be matched to the groups.
  auto topology = CPUSampler::makeTopology(levels, types);
  ASSERT_EQ(topology.levels.size(), 2u);
  // In the fallback the last level takes the lowest indexes: Efficiency gets 0 to 3 and
  // Performance 4 to 7, although the types map marks 0 to 3 as P.
  EXPECT_EQ(topology.levels[0].coreIndexes, (std::vector<std::int64_t>{4, 5, 6, 7}));
  EXPECT_EQ(topology.levels[1].coreIndexes, (std::vector<std::int64_t>{0, 1, 2, 3}));
  // No levels at all: no clusters.
  EXPECT_TRUE(CPUSampler::makeTopology({}, std::nullopt).levels.empty());
  EXPECT_EQ(log.count("sysfs cluster types unavailable"), 2u);
}

TEST(CPUSampler, FailedReadKeepsThePreviousCounters) {
  // One answer per read, in order. The list covers exactly three reads, since the reader indexes
  // it without a bounds check.
  std::vector<std::expected<std::vector<platform::ProcessorTicks>, std::error_code>> script{
      std::vector<platform::ProcessorTicks>{{100, 0, 100, 0}},
      std::unexpected(std::make_error_code(std::errc::permission_denied)),
      std::vector<platform::ProcessorTicks>{{300, 0, 100, 0}},
  };
  std::size_t step = 0;
  CPUSampler sampler({
      .ticks = [&] { return script[step++]; },
      .loadAverage = [] { return core::LoadAverage::zero(); },
      .performanceLevels = [] { return std::vector<PerformanceLevel>{{"CPU", 1}}; },
      .clusterTypes = [] { return std::optional<std::map<std::int64_t, std::string>>{}; },
  });
  ASSERT_TRUE(sampler.read());
  auto failed = sampler.read();
  ASSERT_FALSE(failed);
  // The errno value travels inside the sampling error, so permission_denied arrives as EACCES.
  EXPECT_EQ(failed.error(), core::SamplingError::kernel(EACCES));
  auto after = sampler.read();
  ASSERT_TRUE(after);
  // From the first read the busy ticks move by 200 and idle by 0, hence 100. Had the failure
  // dropped the stored counters, this read would measure from zero: 300 of 400 ticks, or 75.
  EXPECT_DOUBLE_EQ(after->totalPercent, 100);  // measured against the first read
}

TEST(CPUSampler, ThisMachine) {
  if (!std::filesystem::exists("/proc/stat")) GTEST_SKIP() << "/proc/stat is absent here";
  CPUSampler sampler;
  auto first = sampler.read();
  ASSERT_TRUE(first) << first.error().describe();
  EXPECT_FALSE(first->perCorePercent.empty());
  // The real load cannot be known in advance, so only the range is checked.
  for (double core : first->perCorePercent) {
    EXPECT_GE(core, 0);
    EXPECT_LE(core, 100);
  }
  // Follows the first read at once, so possibly no tick has passed; the result must still lie
  // within 0 to 100.
  auto second = sampler.read();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->perCorePercent.size(), first->perCorePercent.size());
  EXPECT_GE(second->totalPercent, 0);
  EXPECT_LE(second->totalPercent, 100);
}

}  // namespace cpu_sampler_tests
}  // namespace ombrelith::sampling
