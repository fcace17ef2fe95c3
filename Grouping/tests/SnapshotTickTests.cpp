// One tick of the snapshot sampler, called directly (no loop): fallbacks,
// the pacing of process passes, sensors, GPU walks and network queries, the
// system processes left out of a pass, and the slow-tick log.

#include <gtest/gtest.h>

#include <algorithm>

#include "Core/Devices/CPUTopology.h"
#include "SnapshotFakes.h"
#include "Testing/LogCapture.h"

namespace ombrelith::grouping::testing {
namespace snapshot_tick_tests {

using core::SamplingCadence;

const core::AppIdentity* row(const core::Snapshot& s, const std::string& id, std::int64_t* count = nullptr,
                             double* cpu = nullptr) {
  for (const auto& a : s.apps)
    if (a.app.id == id) {
      if (count) *count = a.processCount;
      if (cpu) *cpu = a.cpuPercent;
      return &a.app;
    }
  return nullptr;
}

const core::ProcessSample* process(const core::Snapshot& s, std::int32_t pid) {
  for (const auto& p : s.processes)
    if (p.pid == pid) return &p;
  return nullptr;
}

TEST(SnapshotTick, EveryFailingSourceStillGivesASnapshotOfFallbacks) {
  Rig rig;
  rig.cpu->script = [] { return Result<core::CPUStats>(std::unexpected(failure())); };
  rig.memory->script = [] { return Result<core::MemoryStats>(std::unexpected(failure())); };
  rig.disk->script = [] { return Result<core::DiskStats>(std::unexpected(failure())); };
  rig.network->script = [] { return Result<core::NetworkStats>(std::unexpected(failure())); };
  rig.gpu->script = [] { return Result<std::optional<core::GPUStats>>(std::unexpected(failure())); };
  rig.battery->script = [] { return Result<std::optional<core::BatteryStats>>(std::unexpected(failure())); };
  rig.sensors->script = [] { return Result<core::SensorStats>(std::unexpected(failure())); };
  rig.processes->script = [](const auto&) {
    return Result<std::vector<core::ProcessReading>>(std::unexpected(failure()));
  };
  auto sampler = rig.make();
  auto s = sampler->tick();

  EXPECT_EQ(s.system.cpu, core::aggregateCPUStats({}, core::CPUTopology{}, core::LoadAverage::zero()));
  EXPECT_EQ(s.system.cpu.totalPercent, 0);
  core::MemoryStats memory;
  memory.availableLevel = 100;
  EXPECT_EQ(s.system.memory, memory);
  EXPECT_EQ(s.system.disk, (core::DiskStats{{}, 0, 0, core::DiskTotals{0, 0, 0, 0}, std::nullopt, std::nullopt}));
  EXPECT_EQ(s.system.network, core::NetworkStats{});
  EXPECT_FALSE(s.system.gpu);
  EXPECT_FALSE(s.system.battery);
  EXPECT_FALSE(s.system.sensors);
  EXPECT_EQ(s.system.thermal, core::ThermalPressure::fair);
  EXPECT_EQ(s.system.uptime, std::chrono::hours(5));
  EXPECT_TRUE(s.processes.empty());
  EXPECT_TRUE(s.apps.empty());
  EXPECT_EQ(s.processCount, 0);
  EXPECT_EQ(s.interval, 0s);
}

TEST(SnapshotTick, RatesAreMeasuredAgainstThePreviousPassAndSummedPerApp) {
  Rig rig;
  rig.resolver->table = {{10, appIdentity("org.example.Editor", "Editor")},
                         {11, appIdentity("org.example.Editor", "Editor")},
                         {12, appIdentity("org.example.Player", "Player")}};
  std::atomic<int> pass{0};
  rig.processes->script = [&](const auto&) {
    const auto extra = Duration(pass++ * 400ms);  // each process gains 0.4 s of CPU per pass
    return Result<std::vector<core::ProcessReading>>(std::vector<core::ProcessReading>{
        reading(10, "editor", 1s + extra, 100), reading(11, "editor-helper", 2s + extra, 200),
        reading(12, "player", 3s + extra, 400)});
  };
  auto sampler = rig.make();
  sampler->setCadence(SamplingCadence::visible);
  auto first = sampler->tick();
  EXPECT_EQ(first.interval, 0s);
  rig.time.advance(1s);
  auto s = sampler->tick();
  EXPECT_EQ(s.interval, 1s);
  EXPECT_EQ(s.at - first.at, std::chrono::duration<double>(1));

  ASSERT_EQ(s.processes.size(), 3u);
  EXPECT_NEAR(process(s, 10)->cpuPercent, 10, 1e-9);  // 0.4 s over 1 s on 4 cores
  EXPECT_EQ(process(s, 11)->app, "org.example.Editor");
  std::int64_t count = 0;
  double cpu = 0;
  ASSERT_TRUE(row(s, "org.example.Editor", &count, &cpu));
  EXPECT_EQ(count, 2);
  EXPECT_NEAR(cpu, 20, 1e-9);
  ASSERT_TRUE(row(s, "org.example.Player", &count, &cpu));
  EXPECT_EQ(count, 1);
  // The machine's 40 % less the apps' 30 % goes to the system row.
  ASSERT_TRUE(row(s, "system", &count, &cpu));
  EXPECT_NEAR(cpu, 10, 1e-9);
  EXPECT_EQ(s.apps.front().app.id, "org.example.Editor");  // busiest first
  EXPECT_EQ(s.processCount, 3);
}

// A first tick slow before its process pass (a first read of a sampler):
// the rate is over the second between the two readings, not the 1.4 s
// between the ticks.
TEST(SnapshotTick, RatesAreOverTheTimeBetweenTheReadingsNotTheTicks) {
  Rig rig;
  std::atomic<int> cpuReads{0};
  rig.cpu->script = [&] {
    if (cpuReads++ == 0) rig.time.advance(400ms);
    core::CPUStats cpu;
    cpu.perCorePercent = {0, 0, 0, 0};
    return Result<core::CPUStats>(cpu);
  };
  std::atomic<int> pass{0};
  rig.processes->script = [&](const auto&) {
    return Result<std::vector<core::ProcessReading>>(
        std::vector<core::ProcessReading>{reading(10, "busy", 1s + Duration(pass++ * 1s), 100)});
  };
  auto sampler = rig.make();
  sampler->setCadence(SamplingCadence::visible);
  (void)sampler->tick();
  rig.time.advance(1s);
  const auto s = sampler->tick();
  EXPECT_EQ(s.interval, 1400ms);
  ASSERT_EQ(s.processes.size(), 1u);
  EXPECT_NEAR(s.processes[0].cpuPercent, 25, 1e-9);  // one core of four
}

// A shell reaps its child: the shell's counters take in the child's whole
// life. The shell's row keeps none of it; the child's app row, with no
// process left, has the child's last interval, and the CPU no pass saw never
// takes the rows above the machine's 40 %: what does not fit waits for the
// next pass.
TEST(SnapshotTick, AReapedChildsLastIntervalIsItsAppsAndNeverTheParents) {
  Rig rig;
  rig.resolver->table = {{10, appIdentity("org.example.Shell", "Shell")},
                         {20, appIdentity("org.example.Writer", "Writer")}};
  auto shell = [](Duration children, std::uint64_t written) {
    auto r = reading(10, "shell", 1s, 100);
    r.childCPUTime = children;
    r.diskWriteBytes = written;
    return r;
  };
  auto writer = [](Duration cpu, std::uint64_t written) {
    auto r = reading(20, "writer", cpu, 100);
    r.parentPID = 10;
    r.diskWriteBytes = written;
    return r;
  };
  std::atomic<int> pass{0};
  rig.processes->script = [&](const auto&) {
    std::vector<core::ProcessReading> readings;
    switch (pass++) {
      case 0:
        readings = {shell(0s, 0), writer(0s, 0)};
        break;
      case 1:
        readings = {shell(0s, 0), writer(500ms, 100'000'000)};
        break;
      default:  // ended and reaped, after 3.5 s of CPU and 250 MB in all
        readings = {shell(3500ms, 250'000'000)};
    }
    return Result<std::vector<core::ProcessReading>>(std::move(readings));
  };
  auto sampler = rig.make();
  sampler->setCadence(SamplingCadence::visible);
  sampler->tick();
  rig.time.advance(1s);
  sampler->tick();
  rig.time.advance(1s);
  auto reaped = sampler->tick();
  rig.time.advance(1s);
  auto after = sampler->tick();

  EXPECT_EQ(process(reaped, 10)->diskWriteBPS, 0);
  EXPECT_EQ(process(reaped, 10)->cpuPercent, 0);
  const core::AppAggregate* writerRow = nullptr;
  for (const auto& a : reaped.apps)
    if (a.app.id == "org.example.Writer") writerRow = &a;
  ASSERT_TRUE(writerRow);
  EXPECT_EQ(writerRow->processCount, 0);
  EXPECT_DOUBLE_EQ(writerRow->diskWriteBPS, 150'000'000);
  // 3 s of CPU on 4 cores over 1 s would be 75 %: 40 % now, 35 % next pass.
  EXPECT_NEAR(writerRow->cpuPercent, 40, 1e-9);
  double cpu = 0;
  ASSERT_TRUE(row(after, "org.example.Writer", nullptr, &cpu));
  EXPECT_NEAR(cpu, 35, 1e-9);
  for (const auto* s : {&reaped, &after}) {
    double rows = 0;
    for (const auto& a : s->apps) rows += a.cpuPercent;
    EXPECT_NEAR(rows, 40, 1e-9);
  }
  double shellCPU = 0;
  ASSERT_TRUE(row(reaped, "org.example.Shell", nullptr, &shellCPU));
  EXPECT_EQ(shellCPU, 0);
}

TEST(SnapshotTick, IdleTicksReuseThePassUntilItIsNineAndAHalfSecondsOld) {
  Rig rig;
  rig.resolver->table = {{10, appIdentity("org.example.Editor", "Editor")}};
  rig.processes->script = [](const auto&) {
    return Result<std::vector<core::ProcessReading>>(std::vector<core::ProcessReading>{reading(10, "editor", 1s, 1)});
  };
  double cpuTotal = 40;
  rig.cpu->script = [&] {
    core::CPUStats cpu;
    cpu.totalPercent = cpuTotal;
    cpu.perCorePercent = {cpuTotal};
    return Result<core::CPUStats>(cpu);
  };
  auto sampler = rig.make();
  auto first = sampler->tick();
  EXPECT_EQ(rig.processes->passes(), 1u);

  rig.time.advance(9400ms);
  cpuTotal = 70;
  auto reused = sampler->tick();
  EXPECT_EQ(rig.processes->passes(), 1u);
  EXPECT_EQ(reused.processes, first.processes);
  EXPECT_EQ(reused.processCount, first.processCount);
  double cpu = 0;
  ASSERT_TRUE(row(reused, "system", nullptr, &cpu));
  EXPECT_NEAR(cpu, 70, 1e-9);  // the system row follows this tick's CPU

  // A second reuse starts again from the pass's own rows, not from the last
  // tick's: the remainder never accumulates.
  rig.time.advance(50ms);
  cpuTotal = 55;
  auto again = sampler->tick();
  EXPECT_EQ(rig.processes->passes(), 1u);
  ASSERT_TRUE(row(again, "system", nullptr, &cpu));
  EXPECT_NEAR(cpu, 55, 1e-9);
  ASSERT_EQ(again.apps.size(), reused.apps.size());
  for (std::size_t i = 0; i < again.apps.size(); ++i) {
    if (again.apps[i].app.id != "system") {
      EXPECT_EQ(again.apps[i], reused.apps[i]);
    }
  }

  rig.time.advance(50ms);
  sampler->tick();
  EXPECT_EQ(rig.processes->passes(), 2u);
}

struct SensorStep {
  Duration at;  // since the first tick
  bool read;
};

struct SensorCase {
  const char* name;
  SamplingCadence cadence;
  bool demand;
  std::vector<SensorStep> steps;
};

class SnapshotTickSensors : public ::testing::TestWithParam<SensorCase> {};

TEST_P(SnapshotTickSensors, SensorsAreReadAtTheirPace) {
  const auto& c = GetParam();
  Rig rig;
  auto sampler = rig.make();
  sampler->setCadence(c.cadence);
  sampler->setSensorDemand(c.demand);
  Duration now{};
  for (const auto& step : c.steps) {
    rig.time.advance(step.at - now);
    now = step.at;
    const int before = rig.sensors->calls;
    auto s = sampler->tick();
    EXPECT_EQ(rig.sensors->calls - before, step.read ? 1 : 0) << "at " << step.at.count();
    EXPECT_TRUE(s.system.sensors);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SnapshotTickSensors,
    ::testing::Values(SensorCase{"idle", SamplingCadence::idle, false, {{0s, true}, {59s, false}, {59500ms, true}}},
                      SensorCase{
                          "idleWithDemand", SamplingCadence::idle, true, {{0s, true}, {14s, false}, {14500ms, true}}},
                      SensorCase{"visible", SamplingCadence::visible, false, {{0s, true}, {1s, true}, {2s, true}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SnapshotTick, FailedSensorReadLeavesNoFiguresUntilTheNextAttempt) {
  Rig rig;
  bool fail = true;
  rig.sensors->script = [&]() -> Result<core::SensorStats> {
    if (fail) return std::unexpected(failure());
    return core::SensorStats{};
  };
  auto sampler = rig.make();
  EXPECT_FALSE(sampler->tick().system.sensors);
  fail = false;
  rig.time.advance(30s);
  EXPECT_FALSE(sampler->tick().system.sensors);  // not retried yet
  rig.time.advance(29500ms);
  EXPECT_TRUE(sampler->tick().system.sensors);
  EXPECT_EQ(rig.sensors->calls, 2);
}

// pid 1 (root's) and 2 (the user's) belong to the system, 3 to an app. The
// source skips the usage of the pids it is asked to skip, as the live one
// does. Network rates are given to every process of the user, so pid 2 has
// one and pid 1 none; pid 2's received bytes grow by `step` at each query.
struct SystemRig : Rig {
  std::uint64_t received = 5000;
  std::uint64_t step = 1000;
  SystemRig() {
    resolver->table = {{1, core::AppIdentity::system()},
                       {2, core::AppIdentity::system()},
                       {3, appIdentity("org.example.Editor", "Editor")}};
    processes->script = [](const std::set<std::int32_t>& skipping) {
      std::vector<core::ProcessReading> out;
      for (std::int32_t pid : {1, 2, 3}) {
        if (skipping.contains(pid))
          out.push_back(reading(pid, "p" + std::to_string(pid), 0s, 0, false));
        else
          out.push_back(reading(pid, "p" + std::to_string(pid), 1s, 100));
        if (pid == 1) out.back().uid = 0;  // root's: no network rate for the app's user
      }
      return Result<std::vector<core::ProcessReading>>(out);
    };
    processNetwork->script = [this] {
      received += step;
      return std::optional<privateapis::ProcessByteTotals>(privateapis::ProcessByteTotals{{2, {received, 100}}});
    };
  }
};

// A pass in pid order has its counters kept in place, any other has them
// gathered afresh: both measure the same rates, through ends and new pids.
TEST(SnapshotTick, RatesDoNotDependOnTheOrderOfThePass) {
  auto run = [](bool reorder) {
    Rig rig;
    rig.resolver->table = {{10, appIdentity("org.example.Editor", "Editor")},
                           {12, appIdentity("org.example.Player", "Player")}};
    int pass = 0;
    rig.processes->script = [&](const auto&) {
      const int n = pass++;
      const auto extra = Duration(n * 100ms);
      std::vector<core::ProcessReading> readings{reading(10, "editor", 1s + extra, 100),
                                                 reading(11, "editor-helper", 2s + 2 * extra, 200),
                                                 reading(12, "player", 3s + 3 * extra, 400)};
      if (n == 2) readings.erase(readings.begin() + 1);  // pid 11 ends
      if (n >= 3) readings.push_back(reading(14, "new", 1s + extra, 50));
      if (reorder && n % 2 == 1) std::ranges::reverse(readings);
      return Result<std::vector<core::ProcessReading>>(readings);
    };
    auto sampler = rig.make();
    sampler->setCadence(SamplingCadence::visible);
    std::vector<std::vector<core::ProcessSample>> samples;
    for (int tick = 0; tick < 6; ++tick) {
      auto s = sampler->tick();
      std::ranges::sort(s.processes, {}, &core::ProcessSample::pid);
      samples.push_back(s.processes);
      rig.time.advance(1s);
    }
    return samples;
  };
  const auto inOrder = run(false);
  EXPECT_NEAR(inOrder[1][1].cpuPercent, 5, 1e-9);  // 0.2 s over 1 s on 4 cores
  EXPECT_EQ(run(true), inOrder);
}

TEST(SnapshotTick, SystemProcessesShowingNothingAreLeftOutButStillCounted) {
  // pid 2 with traffic is kept; with counters standing still its rate is
  // zero, which is no figure to show, and it is left out like pid 1.
  for (std::uint64_t step : {1000u, 0u}) {
    SCOPED_TRACE(step);
    SystemRig rig;
    rig.step = step;
    auto sampler = rig.make({0s, 0s});
    sampler->setCadence(SamplingCadence::visible);
    auto first = sampler->tick();
    EXPECT_TRUE(rig.processes->skipSets.at(0).empty());  // the first pass skips nothing
    EXPECT_EQ(first.systemPIDs, (std::set<std::int32_t>{1, 2}));

    rig.time.advance(1s);
    auto s = sampler->tick();
    EXPECT_EQ(rig.processes->skipSets.at(1), (std::set<std::int32_t>{1, 2}));
    EXPECT_FALSE(process(s, 1));  // skipped and nothing to show: left out
    ASSERT_EQ(process(s, 2) != nullptr, step > 0);
    if (step > 0) {
      EXPECT_NEAR(process(s, 2)->netInBPS.value_or(-1), 1000, 1e-9);
    }
    EXPECT_TRUE(process(s, 3));
    EXPECT_EQ(s.processCount, 3);
    std::int64_t count = 0;
    ASSERT_TRUE(row(s, "system", &count));
    EXPECT_EQ(count, 2);  // pid 2 (kept or left out) and the left-out pid 1
    EXPECT_EQ(s.systemPIDs, (std::set<std::int32_t>{1, 2}));
  }
}

TEST(SnapshotTick, FullDetailIsVisibleWithSystemDetailAndSkipsNothing) {
  SystemRig rig;
  auto sampler = rig.make({0s, 0s});
  sampler->setCadence(SamplingCadence::visible);
  sampler->setSystemDetail(true);
  sampler->tick();
  rig.time.advance(1s);
  auto s = sampler->tick();
  EXPECT_TRUE(rig.processes->skipSets.at(1).empty());
  EXPECT_EQ(s.processes.size(), 3u);

  // Idle turns full detail off for the next pass although the switch stays on.
  sampler->setCadence(SamplingCadence::idle);
  rig.time.advance(10s);
  sampler->tick();
  EXPECT_EQ(rig.processes->skipSets.at(2), (std::set<std::int32_t>{1, 2}));
}

TEST(SnapshotTick, SkippedSystemProcessWithAGPUPercentIsKept) {
  SystemRig rig;
  rig.processNetwork->script = [] { return std::optional<privateapis::ProcessByteTotals>{}; };
  std::uint64_t gpuTime = 0;
  rig.gpu->times = [&] {
    gpuTime += 100'000'000;
    return std::unordered_map<std::int32_t, std::uint64_t>{{1, gpuTime}};
  };
  auto sampler = rig.make();
  sampler->setCadence(SamplingCadence::visible);
  sampler->setGPUDetail(true);
  sampler->tick();
  rig.time.advance(1s);
  auto s = sampler->tick();
  ASSERT_TRUE(process(s, 1));
  EXPECT_NEAR(process(s, 1)->gpuPercent.value_or(-1), 10, 1e-9);
  EXPECT_FALSE(process(s, 2));
}

TEST(SnapshotTick, GPUTimesAreWalkedAboutEveryThreeSecondsUnlessDetailIsOn) {
  for (bool detail : {false, true}) {
    SCOPED_TRACE(detail ? "detail" : "no detail");
    Rig rig;
    rig.gpu->times = [] { return std::unordered_map<std::int32_t, std::uint64_t>{{10, 1}}; };
    rig.processes->script = [](const auto&) {
      return Result<std::vector<core::ProcessReading>>(std::vector<core::ProcessReading>{reading(10, "x", 1s, 1)});
    };
    auto sampler = rig.make();
    sampler->setCadence(SamplingCadence::visible);
    sampler->setGPUDetail(detail);
    for (int i = 0; i < 4; ++i) {
      auto s = sampler->tick();
      EXPECT_TRUE(s.processes.at(0).gpuPercent);
      rig.time.advance(1s);
    }
    EXPECT_EQ(rig.gpu->walks, detail ? 4 : 2);  // without detail: at 0 s and 3 s

    // Idle: no walk and no per-process GPU figures.
    sampler->setCadence(SamplingCadence::idle);
    rig.time.advance(10s);
    auto idle = sampler->tick();
    EXPECT_FALSE(idle.processes.at(0).gpuPercent);
    EXPECT_EQ(rig.gpu->walks, detail ? 4 : 2);
  }
}

TEST(SnapshotTick, NetworkCountersAreQueriedAtTheirSpacing) {
  struct Case {
    SnapshotSampler::NetworkIntervals intervals;
    SamplingCadence cadence;
    Duration step;
    int ticks;
    int queries;
  };
  for (const auto& c : {Case{{3s, 60s}, SamplingCadence::visible, 1s, 7, 3},    // at 0, 3 and 6 s
                        Case{{3s, 60s}, SamplingCadence::idle, 10s, 7, 2},      // at 0 and 60 s
                        Case{{0s, 0s}, SamplingCadence::visible, 1s, 4, 4}}) {  // one-shot spacing: always
    Rig rig;
    rig.processNetwork->script = [] {
      return std::optional<privateapis::ProcessByteTotals>(privateapis::ProcessByteTotals{});
    };
    auto sampler = rig.make(c.intervals);
    sampler->setCadence(c.cadence);
    for (int i = 0; i < c.ticks; ++i) {
      sampler->tick();
      rig.time.advance(c.step);
    }
    EXPECT_EQ(rig.processNetwork->queries, c.queries);
  }
}

// A process that ends between two network queries is charged, at the next
// one, what it moved since the last and the part of its last rate that no
// pass charged it: its app's row holds every byte.
TEST(SnapshotTick, AProcessThatEndsBetweenNetworkQueriesKeepsEveryByteInItsApp) {
  Rig rig;
  rig.resolver->table = {{10, appIdentity("org.example.Fetcher", "Fetcher")},
                         {11, appIdentity("org.example.Editor", "Editor")}};
  int pass = 0;
  rig.processes->script = [&](const auto&) {
    std::vector<core::ProcessReading> readings{reading(10, "fetcher", 1s, 100), reading(11, "editor", 1s, 100)};
    if (pass++ >= 4) readings.erase(readings.begin());  // the fetcher ends after the pass at 3 s
    return Result<std::vector<core::ProcessReading>>(readings);
  };
  int query = 0;
  rig.processNetwork->script = [&] {
    // 3000 bytes by the query at 3 s, 1500 more before it ended.
    const std::uint64_t received = query == 0 ? 0 : query == 1 ? 3000 : 4500;
    ++query;
    return std::optional<privateapis::ProcessByteTotals>(privateapis::ProcessByteTotals{{10, {received, 0}}});
  };
  auto sampler = rig.make({3s, 60s});
  sampler->setCadence(SamplingCadence::visible);
  double charged = 0;
  for (int tick = 0; tick < 10; ++tick) {
    auto s = sampler->tick();
    for (const auto& app : s.apps)
      if (app.app.id == "org.example.Fetcher") charged += app.netInBPS.value_or(0) * core::toSeconds(s.interval);
    rig.time.advance(1s);
  }
  EXPECT_EQ(query, 4);
  EXPECT_NEAR(charged, 4500, 1e-6);
}

TEST(SnapshotTick, NoPerProcessNetworkCountersGiveNoNetworkFigures) {
  Rig rig;
  bool available = true;
  std::uint64_t received = 0;
  rig.processNetwork->script = [&] {
    received += 3000;
    return available
               ? std::optional<privateapis::ProcessByteTotals>(privateapis::ProcessByteTotals{{10, {received, 0}}})
               : std::nullopt;
  };
  rig.processes->script = [](const auto&) {
    return Result<std::vector<core::ProcessReading>>(std::vector<core::ProcessReading>{reading(10, "x", 1s, 1)});
  };
  auto sampler = rig.make({0s, 0s});
  sampler->setCadence(SamplingCadence::visible);
  sampler->tick();
  rig.time.advance(1s);
  auto with = sampler->tick();
  EXPECT_NEAR(with.processes.at(0).netInBPS.value_or(-1), 3000, 1e-6);

  available = false;
  rig.time.advance(1s);
  auto without = sampler->tick();
  EXPECT_FALSE(without.processes.at(0).netInBPS);
}

// Readings without an energy counter leave every energy figure absent (the
// energy page then says it has none), not 0 W; with one, the figure is there.
TEST(SnapshotTick, ProcessesWithoutAnEnergyCounterHaveNoEnergyFigure) {
  for (const bool counted : {true, false}) {
    SCOPED_TRACE(counted);
    Rig rig;
    rig.resolver->table = {{10, appIdentity("org.example.Editor", "Editor")}};
    rig.processes->script = [](const auto&) {
      return Result<std::vector<core::ProcessReading>>(std::vector<core::ProcessReading>{reading(10, "editor", 1s, 1)});
    };
    auto sources = rig.sources();
    sources.processEnergy = counted;
    auto sampler = rig.make(sources, {3s, 60s});
    sampler->setCadence(SamplingCadence::visible);
    sampler->tick();
    rig.time.advance(1s);
    const auto s = sampler->tick();
    ASSERT_EQ(s.processes.size(), 1u);
    EXPECT_EQ(s.processes[0].energyMW.has_value(), counted);
    EXPECT_EQ(s.totalEnergyMW().has_value(), counted);
    EXPECT_TRUE(s.processes[0].energyImpact);  // the estimate from CPU time stays
  }
}

TEST(SnapshotTick, SlowTickIsLoggedInWholeMilliseconds) {
  struct Case {
    Duration takes;
    std::vector<std::string> lines;
  };
  for (const auto& c :
       {Case{51ms, {"Slow tick: 51 ms"}}, Case{Duration(73400us), {"Slow tick: 73 ms"}}, Case{50ms, {}}}) {
    Rig rig;
    rig.cpu->script = [&] {
      rig.time.advance(c.takes);
      return Result<core::CPUStats>(core::CPUStats{});
    };
    auto sampler = rig.make();
    ombrelith::testing::LogCapture log("grouping", "sampler");
    sampler->tick();
    EXPECT_EQ(sampler->lastTickDuration(), c.takes);
    EXPECT_EQ(log.lines(), c.lines);
  }
}

// A machine slow at every tick logs one line a minute, counting the slow
// ticks that line stands for; a fast tick in between changes nothing.
TEST(SnapshotTick, SlowTicksAreLoggedAtMostOnceAMinute) {
  Rig rig;
  Duration takes = 80ms;
  rig.cpu->script = [&] {
    rig.time.advance(takes);
    return Result<core::CPUStats>(core::CPUStats{});
  };
  auto sampler = rig.make();
  ombrelith::testing::LogCapture log("grouping", "sampler");
  const auto tickAfter = [&](Duration wait, Duration took) {
    rig.time.advance(wait);
    takes = took;
    sampler->tick();
  };
  tickAfter(0s, 80ms);
  for (int i = 0; i < 20; ++i) tickAfter(1s, 60ms + i * 1ms);
  tickAfter(1s, 10ms);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Slow tick: 80 ms"});
  tickAfter(60s, 90ms);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"Slow tick: 80 ms", "Slow tick: 90 ms (21 slow ticks since the last line)"}));
  tickAfter(61s, 55ms);
  EXPECT_EQ(log.lines().back(), "Slow tick: 55 ms");
}

}  // namespace snapshot_tick_tests
}  // namespace ombrelith::grouping::testing
