/*
 * Checks named kernel controls, load average and thermal readings against small made-up /proc and
 * /sys trees, so that the expected values do not depend on the machine, save for the page size and
 * the processor count. A test fills a Tree with the files it needs and hands its roots() to the
 * code under test, which reads below them. Files left unwritten are part of the setup: they bring
 * out ENOENT errors, fallbacks and neutral values. SamplerLog captures what is logged meanwhile,
 * which tells a quiet fallback from a reported one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "Platform/ThermalZones.h"
#include "SamplerLog.h"
#include "Sampling/KernelQueries.h"
#include "Testing/TestFolder.h"

namespace ombrelith::sampling {
namespace kernel_queries_tests {

// A fixture tree of /proc and /sys files in a temporary folder.
class Tree {
 public:
  // Returns the tree itself so that calls can be chained. Paths are relative to the folder and
  // begin with proc/ or sys/, because roots() points the readers at those two places.
  Tree& file(const std::string& path, const std::string& contents) {
    folder_.write(path, contents);
    return *this;
  }
  platform::SystemRoots roots() const { return platform::SystemRoots::under(folder_.path()); }

 private:
  ombrelith::testing::TestFolder folder_;
};

TEST(KernelQueries, UnknownControlsFailWithTheirNameAndENOENT) {
  // Stays empty: the same missing files must give an error with the control's name when the name
  // is unknown, but with the path when the name is known.
  Tree tree;
  // The third name has a letter where the level's index belongs and the last one is empty. Both
  // count as unknown names, so the errno is ENOENT and not EINVAL.
  for (const char* name : {"kern.wakereason", "hw.cpufrequency", "hw.perflevelX.name", ""}) {
    auto number = sysctlInt(name, tree.roots());
    ASSERT_FALSE(number) << name;
    EXPECT_EQ(number.error(), core::SamplingError::sysctl(name, ENOENT)) << name;
    EXPECT_FALSE(sysctlString(name, tree.roots())) << name;
  }
  // A known control whose source is missing names the source that was read.
  EXPECT_EQ(sysctlString("hw.perflevel0.name", tree.roots()).error(),
            core::SamplingError::sysctl((tree.roots().sys / "devices/system/cpu").string(), ENOENT));
  EXPECT_EQ(sysctlInt("hw.memsize", tree.roots()).error(),
            core::SamplingError::sysctl((tree.roots().proc / "meminfo").string(), ENOENT));
  EXPECT_EQ(WakeReason::read(tree.roots()), std::nullopt);
}

TEST(KernelQueries, MemoryControls) {
  Tree tree;
  tree.file("proc/meminfo", "MemTotal:       16000000 kB\nMemFree:         1000000 kB\nMemAvailable:    4000000 kB\n");
  EXPECT_EQ(sysctlInt("hw.memsize", tree.roots()), 16000000ll * 1024);
  // The level is the available share of memory in percent: 4000000 of 16000000 kB is 25. Working
  // from MemFree would give about 6.
  EXPECT_EQ(sysctlInt("kern.memorystatus_level", tree.roots()), 25);
  EXPECT_EQ(sysctlInt("hw.pagesize", tree.roots()), ::sysconf(_SC_PAGESIZE));
  EXPECT_EQ(sysctlInt("kern.memorystatus_vm_pressure_level", tree.roots()).error(),
            core::SamplingError::sysctl((tree.roots().proc / "pressure/memory").string(), ENOENT))
      << "no stall figures on this kernel";

  struct Case {
    const char* stall;
    std::int64_t level;
  };
  // The levels step 1, 2, 4, with no 3. One tree serves all rounds, so each write has to replace
  // the stall file of the round before.
  for (const auto& c : std::vector<Case>{
           {"some avg10=0.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n", 1},
           {"some avg10=12.50 avg60=3.00 avg300=1.00 total=9\nfull avg10=2.00 avg60=0.00 avg300=0.00 total=1\n", 2},
           {"some avg10=40.00 avg60=3.00 avg300=1.00 total=9\nfull avg10=15.00 avg60=0.00 avg300=0.00 total=1\n", 4},
       }) {
    tree.file("proc/pressure/memory", c.stall);
    EXPECT_EQ(sysctlInt("kern.memorystatus_vm_pressure_level", tree.roots()), c.level) << c.stall;
  }
}

TEST(KernelQueries, PerformanceLevelsOfAHybridProcessor) {
  Tree tree;
  // CPU ranges include both ends: 0-3 is four CPUs and 4-9 is six, the counts expected below.
  tree.file("sys/devices/cpu_core/cpus", "0-3\n").file("sys/devices/cpu_atom/cpus", "4-9\n");
  tree.file("sys/devices/system/cpu/online", "0-9\n");
  testing::SamplerLog log;
  EXPECT_EQ(performanceLevels(tree.roots()),
            (std::vector<PerformanceLevel>{{"Performance", 4}, {"Efficiency", 6}}));
  EXPECT_EQ(sysctlInt("hw.nperflevels", tree.roots()), 2);
  EXPECT_EQ(sysctlString("hw.perflevel1.name", tree.roots()), "Efficiency");
  EXPECT_EQ(sysctlInt("hw.perflevel0.logicalcpu", tree.roots()), 4);
  // The control exists but holds a text, so asking for a number gives EINVAL with the control's
  // name, unlike the ENOENT of an unknown one.
  EXPECT_EQ(sysctlInt("hw.perflevel0.name", tree.roots()).error(),
            core::SamplingError::sysctl("hw.perflevel0.name", EINVAL));
  // Indexes start at 0, so with two levels 2 is the first one past the end.
  EXPECT_FALSE(sysctlInt("hw.perflevel2.logicalcpu", tree.roots()));
  EXPECT_TRUE(log.lines().empty());
}

TEST(KernelQueries, PerformanceLevelsByCapacityHighestFirst) {
  Tree tree;
  // CPUs 0 to 3 get the low capacity and 4 and 5 the high one. The faster pair comes last in CPU
  // order, so the expected result holds only if levels are sorted by capacity.
  for (int cpu = 0; cpu < 6; ++cpu)
    tree.file("sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpu_capacity", cpu < 4 ? "446\n" : "1024\n");
  EXPECT_EQ(performanceLevels(tree.roots()),
            (std::vector<PerformanceLevel>{{"Performance", 2}, {"Efficiency", 4}}));
}

TEST(KernelQueries, PerformanceLevelsFallBackToOneLevel) {
  // Every CPU alike: one level with every online CPU. A uniform processor is
  // the common case, not a failure: nothing is logged.
  Tree alike;
  for (int cpu = 0; cpu < 4; ++cpu)
    alike.file("sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpu_capacity", "1024\n");
  // Mixes a range with a single CPU: 0-2 is three, plus CPU 3 makes four.
  alike.file("sys/devices/system/cpu/online", "0-2,3\n");
  testing::SamplerLog log;
  EXPECT_EQ(performanceLevels(alike.roots()), (std::vector<PerformanceLevel>{{"CPU", 4}}));
  EXPECT_TRUE(log.lines().empty());

  // Nothing readable at all: the processor count the process sees, and the
  // unreadable CPU list logged.
  Tree empty;
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  EXPECT_EQ(performanceLevels(empty.roots()), (std::vector<PerformanceLevel>{{"CPU", online}}));
  // The log has been capturing since the uniform case, so one line in total also means that case
  // added none. The assertion stops the test before an empty list is indexed.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "sysfs online CPUs unavailable, using the processor count " + std::to_string(online) +
                                ": sysctl(name: \"" + (empty.roots().sys / "devices/system/cpu/online").string() +
                                "\", errno: 2)");
}

TEST(KernelQueries, LoadAverage) {
  struct Case {
    const char* text;
    core::LoadAverage load;
  };
  // One bad field voids the whole reading: with "x" in second place the valid 0.52 is not kept
  // either.
  for (const auto& c : std::vector<Case>{
           {"0.52 1.25 2.00 3/1207 98765\n", {0.52, 1.25, 2.00}},
           {"0.52 1.25\n", core::LoadAverage::zero()},
           {"0.52 x 2.00 3/1207 98765\n", core::LoadAverage::zero()},
           {"", core::LoadAverage::zero()},
       }) {
    Tree tree;
    tree.file("proc/loadavg", c.text);
    EXPECT_EQ(loadAverage(tree.roots()), c.load) << c.text;
  }
  EXPECT_EQ(loadAverage(Tree().roots()), core::LoadAverage::zero());
}

TEST(KernelQueries, ThermalStateFromTripPoints) {
  using platform::ThermalTrip;
  using platform::ThermalZone;
  using P = core::ThermalPressure;
  const std::vector<ThermalTrip> trips{{"active", 50000}, {"passive", 85000}, {"hot", 95000}, {"critical", 105000}};
  struct Case {
    std::int64_t temperature;
    P state;
  };
  // Reaching a trip is enough: 50000, exactly the active trip, is already fair. 90000 lies between
  // passive and hot and is serious; 96000 is past hot and critical before the critical trip itself
  // is reached.
  for (const auto& c : std::vector<Case>{{40000, P::nominal},
                                         {50000, P::fair},
                                         {90000, P::serious},
                                         {96000, P::critical},
                                         {110000, P::critical}}) {
    EXPECT_EQ(ThermalReader::state({ThermalZone{"x86_pkg_temp", c.temperature, trips}}), c.state) << c.temperature;
  }
  // The worst zone decides; placeholder trips at 0 count for nothing.
  EXPECT_EQ(ThermalReader::state({{"acpitz", 30000, {{"critical", 0}}}, {"cpu", 90000, trips}}), P::serious);
  // Having no zones is a normal answer and not an error.
  EXPECT_EQ(ThermalReader::state({}), P::nominal);
}

TEST(KernelQueries, ThermalZonesFromSysfs) {
  Tree tree;
  // Only zone 1 may survive. Zone 0 is disabled, and its 99000 over a critical trip of 98000 would
  // otherwise turn the result critical; zone 2 has no readable temperature; the cooling device is
  // no zone.
  tree.file("sys/class/thermal/thermal_zone0/type", "acpitz\n")
      .file("sys/class/thermal/thermal_zone0/temp", "99000\n")
      .file("sys/class/thermal/thermal_zone0/mode", "disabled\n")
      .file("sys/class/thermal/thermal_zone0/trip_point_0_type", "critical\n")
      .file("sys/class/thermal/thermal_zone0/trip_point_0_temp", "98000\n")
      .file("sys/class/thermal/thermal_zone1/type", "x86_pkg_temp\n")
      .file("sys/class/thermal/thermal_zone1/temp", "88000\n")
      .file("sys/class/thermal/thermal_zone1/trip_point_0_type", "passive\n")
      .file("sys/class/thermal/thermal_zone1/trip_point_0_temp", "86000\n")
      .file("sys/class/thermal/thermal_zone1/trip_point_1_type", "critical\n")
      .file("sys/class/thermal/thermal_zone1/trip_point_1_temp", "100000\n")
      .file("sys/class/thermal/thermal_zone2/type", "iwlwifi_1\n")
      .file("sys/class/thermal/thermal_zone2/temp", "not a number\n")
      .file("sys/class/thermal/cooling_device0/type", "Processor\n");
  auto zones = platform::readThermalZones(tree.roots());
  ASSERT_EQ(zones.size(), 1u);
  EXPECT_EQ(zones[0], (platform::ThermalZone{"x86_pkg_temp", 88000, {{"passive", 86000}, {"critical", 100000}}}));
  // 88000 is past the passive trip at 86000 and below the critical one at 100000.
  EXPECT_EQ(ThermalReader::read(tree.roots()), core::ThermalPressure::serious);
  EXPECT_EQ(ThermalReader::read(Tree().roots()), core::ThermalPressure::nominal);
}

}  // namespace kernel_queries_tests
}  // namespace ombrelith::sampling
