/*
 * Checks the individual generators of demonstration readings: CPU, memory, disk, battery,
 * graphics, sensors, accessories, and the lists of reports and updates. The hardware sources count
 * their reads and derive each value from that count, some also from a seed, so equal seeds and
 * equal read counts must give equal readings. Accessories, reports and updates depend on an
 * injected clock instead, which the tests set by hand. Memory and battery also offer a static
 * stats function, which lets the tests probe limits directly without reading up to them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numeric>
#include <vector>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Simulated/SimulatedSystemSources.h"

namespace ombrelith::simulated {
namespace simulated_sources_tests {

using namespace std::chrono_literals;

core::Date unixDate(double seconds) { return core::ReferenceClock::fromUnixSeconds(seconds); }

// The demonstration machine is a common Linux one: eight cores of one kind
// with two threads each. The kernel does not tell such cores apart, so the
// live reader gives one level "CPU" holding every logical CPU, and the CPU
// tab shows one cores figure; neither performance nor efficiency cores.
TEST(SimulatedTopology, OneLevelOfSixteenLogicalCPUsAsTheLiveReaderGivesIt) {
  const auto& topology = simulatedTopology();
  EXPECT_EQ(topology, core::CPUTopology::fromPerfLevels({{"CPU", 16}}));
  ASSERT_EQ(topology.levels.size(), 1u);
  std::vector<std::int64_t> all(16);
  std::iota(all.begin(), all.end(), 0);
  EXPECT_EQ(topology.levels[0].coreIndexes, all);

  // Cores of one kind share the work evenly: the machine is about as busy as
  // a hybrid one over the same wanders (22%), not pushed up as if every core
  // were a fast one.
  SimulatedCPUSource cpu(0xC0FFEE, topology);
  double mean = 0;
  // Each read adds its two-hundredth part, so the sum is the mean. The seed is fixed, so the
  // result repeats from run to run; the tolerance of 2 allows for the wander, not for chance.
  for (int i = 0; i < 200; ++i) mean += cpu.read()->totalPercent / 200;
  EXPECT_NEAR(mean, 22, 2);
}

TEST(SimulatedSources, TheSameSeedAndReadCountGiveTheSameReadings) {
  SimulatedCPUSource a(0xC0FFEE, simulatedTopology()), b(0xC0FFEE, simulatedTopology());
  SimulatedDiskSource diskA(7), diskB(7);
  for (int i = 0; i < 5; ++i) {
    // The sources are read in step. An extra read on one side would move its count ahead and break
    // the later comparisons.
    EXPECT_EQ(a.read(), b.read());
    EXPECT_EQ(diskA.read(), diskB.read());
  }
  const auto stats = *a.read();
  ASSERT_EQ(stats.perCorePercent.size(), 16u);
  for (double core : stats.perCorePercent) {
    EXPECT_GE(core, 0);
    EXPECT_LE(core, 100);
  }
  // The five-minute load is derived from the one-minute load and not generated separately.
  EXPECT_NEAR(stats.loadAverage.five, stats.loadAverage.one * 0.9, 1e-9);
}

TEST(SimulatedSources, ACoreOutsideEveryLevelCountsAsALowerLevelCore) {
  // Core 0 is listed nowhere: it must read like a core of a lower level.
  core::CPUTopology partial;
  // Both topologies list two cores and both sources use seed 3, so a difference in the result
  // could only come from how core 0 is placed.
  partial.levels = {{"Super", 0, {1}}, {"Performance", 1, {5}}};
  SimulatedCPUSource odd(3, partial);
  core::CPUTopology lower;
  lower.levels = {{"Super", 0, {1}}, {"Performance", 1, {0}}};
  SimulatedCPUSource plain(3, lower);
  EXPECT_EQ(odd.read()->perCorePercent, plain.read()->perCorePercent);
}

TEST(SimulatedSources, MemoryPressureStepsAndSwap) {
  EXPECT_EQ(SimulatedMemorySource::stats(0.75).pressure, core::MemoryPressure::normal);
  // The limit itself still counts as normal; nextafter gives the smallest double above 0.75, so
  // the step must be a strict comparison.
  EXPECT_EQ(SimulatedMemorySource::stats(std::nextafter(0.75, 1.0)).pressure, core::MemoryPressure::warning);
  EXPECT_EQ(SimulatedMemorySource::stats(0.95).pressure, core::MemoryPressure::critical);
  // Swap likewise stays at zero at 0.7 and shows its full 1.2 GB just above it.
  EXPECT_EQ(SimulatedMemorySource::stats(0.7).swapUsedBytes, 0u);
  EXPECT_EQ(SimulatedMemorySource::stats(0.71).swapUsedBytes, 1'200'000'000u);

  const auto half = SimulatedMemorySource::stats(0.5);
  EXPECT_EQ(half.totalBytes, 38'654'705'664u);
  EXPECT_EQ(half.usedBytes, 19'327'352'832u);
  // The three parts must add up exactly to the used bytes, with no byte lost to rounding.
  EXPECT_EQ(half.appBytes + half.wiredBytes + half.compressedBytes, half.usedBytes);
  EXPECT_EQ(half.availableLevel, 50);
  // Converting NaN to an integer is undefined in C++, so the fraction has to be replaced before
  // the bytes are computed.
  EXPECT_EQ(SimulatedMemorySource::stats(std::nan("")).usedBytes, 0u);
}

TEST(SimulatedSources, DiskTotalsGrowByAFixedStepPerRead) {
  SimulatedDiskSource disk(0xD15C);
  const auto first = *disk.read();
  const auto second = *disk.read();
  ASSERT_TRUE(first.totals && second.totals);
  EXPECT_EQ(first.totals->bytesRead, 972'790'000'000u);
  EXPECT_EQ(first.totals->bytesWritten, 1'090'000'000'000u);
  // The counters are unsigned, so a total that shrank would wrap to a huge number and fail here as
  // well.
  EXPECT_EQ(second.totals->bytesRead - first.totals->bytesRead, 9'000'000u);
  EXPECT_EQ(second.totals->bytesWritten - first.totals->bytesWritten, 4'000'000u);
  ASSERT_EQ(first.volumes.size(), 2u);
  EXPECT_EQ(first.volumes[0].name, "System");
  EXPECT_EQ(first.volumes[1].id, "/media/demo/Archive");
  // Operations are derived from throughput at 48,000 bytes each: 4.8 MB/s would give 100 reads per
  // second.
  EXPECT_NEAR(*first.readsPerSecond, first.readBPS / 48'000, 1e-9);
}

TEST(SimulatedSources, TheBatteryDrainsToItsFloor) {
  const auto start = SimulatedBatterySource::stats(0);
  EXPECT_EQ(start.percent, 84);
  EXPECT_EQ(start.timeRemaining, std::chrono::nanoseconds(19'800s));
  // The charge falls 0.1 points per tick: 84 - 640 × 0.1 = 20, exactly the floor. The remaining
  // time shrinks in proportion, 19,800 s × 20 / 84 = 4,714.3, cut to whole seconds.
  const auto floor = SimulatedBatterySource::stats(640);
  EXPECT_EQ(floor.percent, 20);
  EXPECT_EQ(floor.timeRemaining, std::chrono::nanoseconds(4'714s));
  // Without the floor this tick would give 84 - 500, a negative charge.
  EXPECT_EQ(SimulatedBatterySource::stats(5'000).percent, 20);

  // Without a battery the read is empty but still advances the tick.
  SimulatedBatterySource none(false);
  // Two layers: the read itself succeeds, and the value inside it says that there is no battery.
  EXPECT_EQ(*none.read(), std::optional<core::BatteryStats>{});
  SimulatedBatterySource some(true);
  EXPECT_EQ((*some.read())->percent, 84);
  // The second read of the same source is tick 1, hence 84 - 0.1.
  EXPECT_NEAR((*some.read())->percent, 83.9, 1e-9);
}

TEST(SimulatedSources, GraphicsTimesDoNotAdvanceTheTick) {
  SimulatedGPUSource a(1696), b(1696);
  // Only a is asked for process times before the read. If that call used up a tick, the readings
  // below would differ.
  EXPECT_TRUE(a.processGPUTimes().empty());
  EXPECT_EQ(a.read(), b.read());
}

TEST(SimulatedSources, SensorsWithAndWithoutFans) {
  SimulatedSensorSource withFans(2019, true), without(2019, false);
  const auto a = *withFans.read();
  const auto b = *without.read();
  ASSERT_EQ(a.fans.size(), 1u);
  EXPECT_EQ(a.fans[0].minRPM, 1200);
  EXPECT_TRUE(b.fans.empty());
  // The fan setting must not disturb the temperatures generated from the same seed.
  EXPECT_EQ(a.temperatures, b.temperatures);
  ASSERT_EQ(a.peripherals.size(), 2u);
  EXPECT_EQ(a.peripherals[0].percent, 70);
}

TEST(SimulatedSources, AccessoriesDrainOverTheLocalDay) {
  const core::LocalCalendar utc("UTC");
  const struct {
    int hour;
    double percent;
  } cases[] = {{0, 100}, {10, 65}, {23, 19.5}};
  for (const auto& c : cases) {
    core::ManualClock clock(utc.date(2026, 3, 2, c.hour, 30));
    SimulatedPeripheralSource source(clock, utc);
    const auto batteries = source.batteries();
    ASSERT_EQ(batteries.size(), 2u);
    EXPECT_EQ(batteries[0].percent, c.percent) << c.hour;
    EXPECT_EQ(batteries[1].percent, 45);
  }
}

TEST(SimulatedReports, OnlyThoseSinceTheGivenDate) {
  const core::Date now = unixDate(1'800'000'000);
  // Report dates are laid out relative to this clock, so the counts below depend only on how far
  // back each query reaches.
  core::ManualClock clock(now);
  SimulatedCrashReports crashes(clock);
  EXPECT_EQ(crashes.reports(now - 10 * 24h).size(), 3u);
  const auto recent = crashes.reports(now - 24h);
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0].id, "1");
  // A start date in the future is valid and simply matches nothing.
  EXPECT_TRUE(crashes.reports(now + 1h).empty());

  SimulatedMacReports reports(clock);
  const auto all = reports.reports(now - 7 * 24h);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].id, "sim-memory");
  EXPECT_TRUE(std::holds_alternative<core::MacReport::MemoryKill>(all[2].kind));
  EXPECT_EQ(reports.reports(now - 3 * 24h).size(), 1u);

  SimulatedSoftwareUpdates updates(clock);
  EXPECT_EQ(updates.pendingUpdates(), (std::vector<core::PendingUpdate>{{"Debian GNU/Linux", "12.9"}}));
  // With no apps given, only the system's own update is listed; app updates appear for identities
  // the caller passes in.
  const auto onlySystem = updates.installedUpdates({}, now - 10 * 24h);
  ASSERT_EQ(onlySystem.size(), 1u);
  EXPECT_EQ(onlySystem[0].name, "Debian GNU/Linux");
  EXPECT_EQ(onlySystem[0].version, "12.8");
  const core::AppIdentity xcode{"code", "Visual Studio Code", "code", "/usr/share/applications/code.desktop",
                                core::AppIdentity::Kind::app};
  const auto both = updates.installedUpdates({xcode}, now - 10 * 24h);
  ASSERT_EQ(both.size(), 2u);
  // The entry carries the identity that was passed in and comes ahead of the system's.
  EXPECT_EQ(both[0].app, xcode);
  EXPECT_EQ(both[0].version, "16.2");
  // Moving the start from ten to nine days back drops one of the two, so one of them was installed
  // in that one-day gap.
  EXPECT_EQ(updates.installedUpdates({xcode}, now - 9 * 24h).size(), 1u);
}

}  // namespace simulated_sources_tests
}  // namespace ombrelith::simulated
