// One snapshot of a busy machine (400 processes in 80 apps) through the live
// model while a window is open: hardware flags, the app list, six
// sparklines, the CPU window and strain, and a fresh menu-bar reading.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "UI/Shared/Live/LiveMetrics.h"

namespace {

using namespace ombrelith;

core::Snapshot liveBenchSnapshot(int tick) {
  core::Snapshot s;
  // Three seconds apart, so every tick also rebuilds the app list.
  s.at = core::dateFromReference(3.0 * tick);
  s.interval = std::chrono::seconds(3);
  s.system.cpu.totalPercent = 20 + tick % 70;
  s.system.cpu.perCorePercent.assign(12, 30);
  s.system.memory = {.totalBytes = 32ull << 30, .usedBytes = (12ull << 30) + tick * 1'000'000ull};
  s.system.disk.volumes = {{"boot", "Boot", 1ull << 40, 300ull << 30}};
  s.system.disk.readBPS = 1e6 + tick;
  s.system.network.inBPS = 2e5 + 1000.0 * (tick % 100);
  s.system.gpu = core::GPUStats{"GPU", double(tick % 50), {}};
  s.system.battery = core::BatteryStats{.percent = 80, .timeRemaining = std::chrono::minutes(200)};
  for (int app = 0; app < 80; ++app) {
    core::AppAggregate aggregate;
    aggregate.app.id = "app.bench." + std::to_string(app);
    aggregate.app.name = "Bench App " + std::to_string(app);
    aggregate.processCount = 5;
    aggregate.cpuPercent = app % 7;
    aggregate.energyMW = 10.0 * app;
    s.apps.push_back(std::move(aggregate));
  }
  for (int pid = 0; pid < 400; ++pid)
    s.processes.push_back({.pid = 1000 + pid,
                           .app = "app.bench." + std::to_string(pid % 80),
                           .name = "worker-" + std::to_string(pid),
                           .cpuPercent = double(pid % 13),
                           .footprintBytes = 50ull << 20});
  s.processCount = 400;
  return s;
}

void BM_LiveMetricsApply(benchmark::State& state) {
  constexpr int distinct = 256;
  std::vector<core::SharedSnapshot> ticks;
  for (int i = 0; i < distinct; ++i) ticks.push_back(std::make_shared<const core::Snapshot>(liveBenchSnapshot(i)));
  ui::LiveMetrics metrics(nullptr, true);
  metrics.setVisible(true, ui::LiveMetrics::Surface::mainWindow);
  std::size_t next = 0;
  for (auto _ : state) {
    // Past the last prepared tick the clock goes back: the reading is then
    // stale and recomputed, as on every visible tick anyway.
    metrics.apply(ticks[next]);
    next = (next + 1) % ticks.size();
    benchmark::DoNotOptimize(metrics.menuBar());
  }
}
BENCHMARK(BM_LiveMetricsApply);

}  // namespace
