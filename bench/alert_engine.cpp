// Judging every per-app rule for one closed bucket of 400 apps, each with an
// hour of five-second points (the longest default window) kept in the
// recorder's indexed series, as the alert monitor does on the sampling
// thread. Target: at most 1 ms.

#include <benchmark/benchmark.h>

#include "Alerts/AlertEngine.h"

namespace {

std::vector<ombrelith::core::AppActivityHistory> benchHistories(ombrelith::core::Date now, int seconds = 3600) {
  std::vector<ombrelith::core::AppActivityHistory> histories;
  for (int app = 0; app < 400; ++app) {
    ombrelith::core::AppActivityHistory history;
    history.app = {"com.bench.app" + std::to_string(1000 + app), "App", std::nullopt, "app",
                   ombrelith::core::AppIdentity::Kind::app};
    for (int back = seconds + 5; back >= 5; back -= 5)
      history.points.push_back({now - ombrelith::core::ReferenceClock::duration(back), 5.0 + app % 7,
                                static_cast<std::uint64_t>(200'000'000 + app * 1000), 1000.0, 2000.0, 500.0});
    histories.push_back(std::move(history));
  }
  return histories;
}

void benchEvaluate(benchmark::State& state, const ombrelith::core::AlertSettings& settings, int seconds) {
  const auto now = ombrelith::core::ReferenceClock::fromUnixSeconds(1'800'000'000);
  const auto histories = benchHistories(now, seconds);
  const auto thresholds = ombrelith::alerts::AlertEngine::countedThresholds(settings);
  std::vector<ombrelith::alerts::ActivitySeries> series;
  for (const auto& history : histories) series.emplace_back(history.points, thresholds);
  std::vector<ombrelith::alerts::AlertEngine::AppActivity> apps;
  for (std::size_t i = 0; i < histories.size(); ++i) apps.push_back({&histories[i].app, &series[i]});
  const ombrelith::core::AlertContext context{now, std::nullopt, ombrelith::core::LocalCalendar("UTC"), {}};
  for (auto _ : state) {
    auto result = ombrelith::alerts::AlertEngine::evaluate(apps, settings, {}, context);
    benchmark::DoNotOptimize(result);
  }
}
void BM_AlertEngineEvaluate400Apps(benchmark::State& state) {
  benchEvaluate(state, ombrelith::core::AlertSettings::defaults(), 3600);
}
BENCHMARK(BM_AlertEngineEvaluate400Apps)->Unit(benchmark::kMicrosecond);

// Every rule on one window length (minutes), with as much history: the cost
// should not grow with the window.
void BM_AlertEngineEvaluate400AppsWindow(benchmark::State& state) {
  auto settings = ombrelith::core::AlertSettings::defaults();
  for (const auto rule : ombrelith::core::appRules) settings.rules[rule].window = std::chrono::minutes(state.range(0));
  benchEvaluate(state, settings, static_cast<int>(state.range(0)) * 60);
}
BENCHMARK(BM_AlertEngineEvaluate400AppsWindow)->Arg(5)->Arg(60)->Arg(240)->Unit(benchmark::kMicrosecond);

}  // namespace
