/*
 * Checks the diagnosis that turns recent snapshots, the low power state and a list of unused apps
 * into an ordered list of causes. The tests start from a calm snapshot that gives no cause and
 * raise one reading at a time, often to the exact value where a rule begins to apply. Some
 * readings are averaged over the snapshots given and others are taken from the last one. CPU
 * figures are shares of the whole machine, so on the default 10 cores 15 % means 1.5 cores.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Records/Snapshot.h"
#include "Core/Slowdown/Slowdown.h"

namespace ombrelith::core {
namespace slowdown_tests {

using Kind = SlowdownCause::Kind;
using Severity = SlowdownCause::Severity;

// One id fills all four text fields of the identity, so an expected title can name the app by its
// id.
AppAggregate slowApp(std::string id, double cpu, std::uint64_t memory = 0,
                     AppIdentity::Kind kind = AppIdentity::Kind::app) {
  AppAggregate a;
  a.app = AppIdentity{id, id, id, id, kind};
  a.cpuPercent = cpu;
  a.memoryBytes = memory;
  return a;
}

// A calm snapshot on a machine with `cores` cores and a roomy disk.
Snapshot calmSnapshot(double load = 10, int cores = 10) {
  // Half the disk is free and the load is 10, so this snapshot alone gives no cause and what a
  // test finds comes from what it changed.
  Snapshot s;
  s.system.cpu.totalPercent = load;
  s.system.cpu.perCorePercent.assign(static_cast<std::size_t>(cores), load);
  s.system.disk.volumes = {VolumeStats{"boot", "Boot", 1'000'000'000'000, 500'000'000'000}};
  return s;
}

// Busy apps carry the app in their id, as in "busyApp:a", so the lists tell apart several causes
// of one kind.
std::vector<std::string> slowIDs(const std::vector<SlowdownCause>& causes) {
  std::vector<std::string> ids;
  for (const auto& c : causes) ids.push_back(c.id());
  return ids;
}

// The pointer leads into the caller's vector and lasts no longer than it. Where a test passes the
// result of diagnose directly, the pointer may be used just within that one expression.
const SlowdownCause* causeOf(const std::vector<SlowdownCause>& causes, Kind kind) {
  for (const auto& c : causes)
    if (c.kind == kind) return &c;
  return nullptr;
}

TEST(Slowdown, NoSnapshotsGiveNoCausesWhateverElseIsTrue) {
  // Low power and 5 GB of unused memory would both be candidates, but with no snapshots the list
  // stays empty.
  EXPECT_TRUE(Slowdown::diagnose({}, true, {UnusedApp{{}, 5'000'000'000, {}, 1e6}}).empty());
  EXPECT_TRUE(Slowdown::diagnose({calmSnapshot()}, false, {}).empty());
}

TEST(Slowdown, ProcessorLoadAndBusyAppsAtTheirBoundaries) {
  // Load 70 on 10 cores: app at 15 % keeps exactly 1.5 cores busy.
  auto at70 = calmSnapshot(70);
  // The kernel uses the most but is a system process, so it is neither a busy app nor named. b at
  // 14.9 % is 1.49 cores, just under the bar for its own cause, yet it is still named as a main
  // user.
  at70.apps = {slowApp("kernel", 60, 0, AppIdentity::Kind::system), slowApp("a", 15), slowApp("b", 14.9),
               slowApp("c", 0)};
  auto causes = Slowdown::diagnose({at70}, false, {});
  EXPECT_EQ(slowIDs(causes), (std::vector<std::string>{"busyCPU", "busyApp:a"}));
  EXPECT_EQ(causes[0].title, "The processor is 70% busy");
  EXPECT_EQ(causes[0].detail, "Using the most: a and b.") << "apps at 0 are not named";
  EXPECT_EQ(causes[1].title, "a is using 1.5 cores");
  EXPECT_EQ(causes[1].severity, Severity::major);
  EXPECT_EQ(causes[1].action, SlowdownCause::Action(SlowdownCause::Quit{at70.apps[1].app}));

  // Just under: no processor cause, busy apps minor; the average runs over
  // every snapshot, an absent app counting as 0.
  auto low = calmSnapshot(69.98);
  // The load averages (69.98 + 70) / 2 = 69.99, just under 70. App a averages (30 + 0) / 2 = 15 %,
  // exactly 1.5 cores, so it stays a cause, though a minor one without a processor cause beside
  // it.
  low.apps = {slowApp("a", 30)};
  auto second = calmSnapshot(70);
  causes = Slowdown::diagnose({low, second}, false, {});
  ASSERT_EQ(slowIDs(causes), (std::vector<std::string>{"busyApp:a"}));
  EXPECT_EQ(causes[0].severity, Severity::minor);

  // 84.5 rounds half away from zero; only the system is busy.
  auto system = calmSnapshot(84.5);
  system.apps = {slowApp("kernel", 84.5, 0, AppIdentity::Kind::system)};
  causes = Slowdown::diagnose({system}, false, {});
  ASSERT_EQ(causes.size(), 1u);
  EXPECT_EQ(causes[0].title, "The processor is 85% busy");
  EXPECT_EQ(causes[0].detail, "Most of it is Linux's own work. CPU shows which part.");
}

TEST(Slowdown, HeatMemorySwapAndUnusedApps) {
  auto hot = calmSnapshot();
  // A fair thermal state is still normal; heat becomes a cause at serious.
  hot.system.thermal = ThermalPressure::fair;
  EXPECT_TRUE(Slowdown::diagnose({hot}, false, {}).empty());
  hot.system.thermal = ThermalPressure::serious;
  auto causes = Slowdown::diagnose({hot}, false, {});
  ASSERT_EQ(slowIDs(causes), (std::vector<std::string>{"heat"}));
  EXPECT_EQ(causes[0].detail, "Give it air, and close what you don't need until it cools.");

  // Pressure wins over swap; the named apps are the last snapshot's by memory.
  auto pressed = calmSnapshot();
  // The 10 GB of swap would be a cause by itself, so the single result shows that pressure
  // replaces it. By size the list would start with the system process, which is left out, as is
  // the app holding 0 bytes.
  pressed.system.memory.pressure = MemoryPressure::warning;
  pressed.system.memory.swapUsedBytes = 10'000'000'000;
  pressed.apps = {slowApp("small", 0, 1), slowApp("big", 0, 9), slowApp("os", 0, 99, AppIdentity::Kind::system),
                  slowApp("mid", 0, 5), slowApp("tiny", 0, 0)};
  causes = Slowdown::diagnose({pressed}, false, {});
  ASSERT_EQ(slowIDs(causes), (std::vector<std::string>{"memory"}));
  EXPECT_EQ(causes[0].detail,
            "Linux is compressing memory and using the disk instead. Using the most: big, mid, and small.");

  // Only system processes: the sentence naming the apps is left out.
  pressed.apps = {slowApp("os", 0, 99, AppIdentity::Kind::system)};
  EXPECT_EQ(Slowdown::diagnose({pressed}, false, {})[0].detail,
            "Linux is compressing memory and using the disk instead.");

  struct SwapCase {
    std::uint64_t swap;
    std::uint64_t unusedEach;  // five unused apps hold this each
    std::vector<std::string> expected;
  };
  // Five apps at 200 MB hold exactly 1 GB, which is enough; one byte less each gives 999,999,995
  // and is not. In the last row swap is one byte under 4 GB, and the unused apps go unmentioned
  // although they hold 4.5 GB: they count when memory is short.
  const SwapCase swapCases[] = {
      {4'000'000'000, 200'000'000, {"swap", "unusedApps"}},
      {4'000'000'000, 199'999'999, {"swap"}},
      {3'999'999'999, 900'000'000, {}},
  };
  for (const auto& c : swapCases) {
    auto swapped = calmSnapshot();
    swapped.system.memory.swapUsedBytes = c.swap;
    std::vector<UnusedApp> unused;
    for (const char* id : {"u1", "u2", "u3", "u4", "u5"})
      unused.push_back(UnusedApp{slowApp(id, 0).app, c.unusedEach, {}, 400'000});
    causes = Slowdown::diagnose({swapped}, false, unused);
    EXPECT_EQ(slowIDs(causes), c.expected) << c.swap << " " << c.unusedEach;
    // Just the first row has this cause; its presence in the other rows is already covered by the
    // list of ids.
    if (const auto* u = causeOf(causes, Kind::unusedApps)) {
      EXPECT_EQ(u->title, "Open but unused for days: u1, u2, and u3");
      EXPECT_EQ(u->detail, "Together they hold 1.0 GB of memory. Quitting frees it.");
      EXPECT_EQ(u->severity, Severity::minor);
    }
  }
}

TEST(Slowdown, DiskGraphicsBackgroundWorkAndLowPower) {
  struct DiskCase {
    std::uint64_t total;
    std::uint64_t free;
    bool full;
  };
  // 20 GB of 500 GB is 4 % free and full, 60 GB of 1 TB is 6 % and not. A very large disk with
  // under 10 GB left is full too. A volume that reports a size of 0 gives no cause.
  for (const auto& c :
       {DiskCase{500'000'000'000, 20'000'000'000, true}, DiskCase{1'000'000'000'000, 60'000'000'000, false},
        DiskCase{100'000'000'000'000, 9'999'999'999, true}, DiskCase{0, 0, false}}) {
    auto s = calmSnapshot();
    s.system.disk.volumes = {VolumeStats{"boot", "Boot", c.total, c.free}};
    EXPECT_EQ(causeOf(Slowdown::diagnose({s}, false, {}), Kind::diskFull) != nullptr, c.full) << c.total;
  }

  auto busyDisk = calmSnapshot();
  // Reading and writing are added, 100 + 50 = 150 MB/s; neither is shown by itself.
  busyDisk.system.disk.readBPS = 100'000'000;
  busyDisk.system.disk.writeBPS = 50'000'000;
  auto causes = Slowdown::diagnose({busyDisk}, false, {});
  ASSERT_EQ(causes.size(), 1u);
  EXPECT_EQ(causes[0].title, "The disk is busy: 150 MB/s");
  EXPECT_EQ(causes[0].detail, "Apps that open files may wait their turn.");

  // GPU: the mean over every snapshot, and the last must have one.
  auto gpu = calmSnapshot();
  gpu.system.gpu = GPUStats{"Radeon", 100, {}};
  auto noGPU = calmSnapshot();
  EXPECT_EQ(causeOf(Slowdown::diagnose({gpu, noGPU}, false, {}), Kind::gpu), nullptr);
  // The snapshot without a graphics reading counts as 0, so the mean is (0 + 100) / 2 = 50, too
  // low for a cause.
  EXPECT_EQ(causeOf(Slowdown::diagnose({noGPU, gpu}, false, {}), Kind::gpu), nullptr);
  causes = Slowdown::diagnose({gpu}, false, {});
  ASSERT_NE(causeOf(causes, Kind::gpu), nullptr);
  EXPECT_EQ(causeOf(causes, Kind::gpu)->detail, "Radeon is near its limit, so animations and video may stutter.");

  // One core: a system "mds" at 33 % is exactly 0.33 cores.
  struct IndexCase {
    double cpu;
    bool systemPID;
    bool found;
  };
  // On one core 33 % is 0.33 cores, the lowest that counts, and 32.9 % falls short. A process of
  // the same name at 90 % is passed over when its pid is not among the system's, so the name alone
  // is not enough.
  for (const auto& c : {IndexCase{33, true, true}, IndexCase{32.9, true, false}, IndexCase{90, false, false}}) {
    auto s = calmSnapshot(10, 1);
    s.processes = {ProcessSample{.pid = 40, .name = "mds", .cpuPercent = c.cpu}};
    if (c.systemPID) s.systemPIDs = {40};
    causes = Slowdown::diagnose({s}, false, {});
    EXPECT_EQ(causeOf(causes, Kind::spotlight) != nullptr, c.found) << c.cpu;
  }

  causes = Slowdown::diagnose({calmSnapshot()}, true, {});
  ASSERT_EQ(slowIDs(causes), (std::vector<std::string>{"lowPower"}));
  EXPECT_EQ(causes[0].severity, Severity::minor);
}

TEST(Slowdown, MajorCausesComeFirstAndEqualSeveritiesKeepRuleOrder) {
  // Several rules apply at once: the load is 90, the app uses 4 cores, 1 % of the disk is free,
  // swap is past 4 GB and the disk reads 200 MB/s.
  auto s = calmSnapshot(90, 10);
  s.system.memory.swapUsedBytes = 5'000'000'000;
  s.system.disk.readBPS = 200'000'000;
  s.system.disk.volumes = {VolumeStats{"boot", "Boot", 100'000'000'000, 1'000'000'000}};
  s.apps = {slowApp("a", 40)};
  // The app is major here because the processor is busy as well. Low power, a minor cause, comes
  // last. A rule moved in the diagnosis would change this list even if its condition stayed the
  // same.
  EXPECT_EQ(slowIDs(Slowdown::diagnose({s}, true, {})),
            (std::vector<std::string>{"busyCPU", "busyApp:a", "diskFull", "swap", "diskBusy", "lowPower"}));
}

}  // namespace slowdown_tests
}  // namespace ombrelith::core
