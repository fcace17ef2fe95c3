// The runaway watch runs on every snapshot and the slowdown diagnosis on each
// "why is it slow?" request: both must stay linear in the number of processes.
//
// RunawayWatchObserve/N: one observe per second over N processes (a tenth of
// them watched runtimes, some busy and growing), for 30 minutes of snapshots;
// the figure is the time of the whole half hour.
// SlowdownDiagnose/N: one diagnosis over one snapshot of N processes and
// N/5 apps.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Core/Records/Snapshot.h"
#include "Core/Slowdown/RunawayWatch.h"
#include "Core/Slowdown/Slowdown.h"

namespace {

using namespace ombrelith::core;

Snapshot benchSnapshot(int processes, double second) {
  Snapshot s;
  s.at = dateFromReference(second);
  s.system.cpu.totalPercent = 85;
  s.system.cpu.perCorePercent.assign(10, 85);
  s.system.memory.pressure = MemoryPressure::warning;
  s.system.disk.volumes = {VolumeStats{"boot", "Boot", 500'000'000'000, 5'000'000'000}};
  s.system.disk.readBPS = 200'000'000;
  const char* runtimes[] = {"node", "python3", "java", "ruby", "bun"};
  for (int i = 0; i < processes; ++i) {
    ProcessSample p;
    p.pid = 100 + i;
    const bool runtime = i % 10 == 0;
    p.name = runtime ? runtimes[(i / 10) % 5] : (i % 7 == 0 ? "mds_stores" : "worker" + std::to_string(i));
    p.app = "app" + std::to_string(i / 5);
    p.cpuPercent = runtime ? 12 : 0.5;
    p.footprintBytes = 1'000'000'000 + static_cast<std::uint64_t>(second) * 1'000'000;
    s.processes.push_back(std::move(p));
    if (i % 7 == 0) s.systemPIDs.insert(100 + i);
  }
  for (int a = 0; a < processes / 5; ++a) {
    AppAggregate agg;
    agg.app = AppIdentity{"app" + std::to_string(a), "App " + std::to_string(a), {}, "", AppIdentity::Kind::app};
    agg.cpuPercent = a % 3;
    agg.memoryBytes = static_cast<std::uint64_t>(a) * 10'000'000;
    agg.diskReadBPS = a * 1000.0;
    s.apps.push_back(std::move(agg));
  }
  return s;
}

void RunawayWatchObserve(benchmark::State& state) {
  const int processes = static_cast<int>(state.range(0));
  // The process list changes only in its times and footprints: build one
  // snapshot and move its clock, so the figure is the watch's own work.
  Snapshot snapshot = benchSnapshot(processes, 0);
  for (auto _ : state) {
    RunawayWatch watch;
    std::size_t found = 0;
    for (int second = 0; second < 1800; ++second) {
      snapshot.at = dateFromReference(second);
      for (std::size_t i = 0; i < snapshot.processes.size(); i += 10)
        snapshot.processes[i].footprintBytes = 1'000'000'000 + static_cast<std::uint64_t>(second) * 1'000'000;
      found += watch.observe(snapshot, 600).size();
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetComplexityN(processes);
}
BENCHMARK(RunawayWatchObserve)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity();

void SlowdownDiagnose(benchmark::State& state) {
  const int processes = static_cast<int>(state.range(0));
  const std::vector<Snapshot> snapshots{benchSnapshot(processes, 0)};
  for (auto _ : state) benchmark::DoNotOptimize(Slowdown::diagnose(snapshots, true, {}));
  state.SetComplexityN(processes);
}
BENCHMARK(SlowdownDiagnose)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond)->Complexity();

}  // namespace
