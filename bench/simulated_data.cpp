// The demonstration data's hot paths: one wandering figure, one simulated
// snapshot (every reader and the eight apps), and the longest history series
// (a year of hourly points, each placed in the local calendar).

#include <benchmark/benchmark.h>

#include <memory>

#include "Simulated/SimulatedSnapshotSource.h"
#include "Simulated/SimulatedThirtyDayHistory.h"
#include "Simulated/Wander.h"

namespace {

void BM_WanderValue(benchmark::State& state) {
  const auto wander = ombrelith::simulated::Wander::make(1449, 0.5, 0.4, 0.02);
  std::int64_t tick = 0;
  for (auto _ : state) benchmark::DoNotOptimize(wander.value(tick++));
}
BENCHMARK(BM_WanderValue);

void BM_SimulatedTick(benchmark::State& state) {
  ombrelith::simulated::SimulatedSnapshotSource source;
  for (auto _ : state) benchmark::DoNotOptimize(source.tick());
}
BENCHMARK(BM_SimulatedTick)->Unit(benchmark::kMicrosecond);

void BM_YearSeries(benchmark::State& state) {
  using namespace ombrelith;
  const core::LocalCalendar calendar("Europe/Berlin");
  simulated::SimulatedThirtyDayHistory history(std::make_shared<simulated::SimulatedHistoryStore>(calendar),
                                               core::ReferenceClock::fromUnixSeconds(1'789'992'000), calendar);
  for (auto _ : state) {
    auto series = history.series(core::Metric::cpu, std::nullopt, core::HistoryRange::y1);
    benchmark::DoNotOptimize(series);
  }
}
BENCHMARK(BM_YearSeries)->Unit(benchmark::kMillisecond);

}  // namespace
