// Judging every per-app rule for one closed bucket of 400 apps, each with an
// hour of five-second points (the longest default window), as the alert
// monitor does on the sampling thread. Target: at most 1 ms.

#include <benchmark/benchmark.h>

#include "Alerts/AlertEngine.h"

namespace {

std::vector<ombrelith::core::AppActivityHistory> benchHistories(ombrelith::core::Date now) {
  std::vector<ombrelith::core::AppActivityHistory> histories;
  for (int app = 0; app < 400; ++app) {
    ombrelith::core::AppActivityHistory history;
    history.app = {"com.bench.app" + std::to_string(1000 + app), "App", std::nullopt, "app",
                   ombrelith::core::AppIdentity::Kind::app};
    for (int back = 3605; back >= 5; back -= 5)
      history.points.push_back({now - ombrelith::core::ReferenceClock::duration(back), 5.0 + app % 7,
                                static_cast<std::uint64_t>(200'000'000 + app * 1000), 1000.0, 2000.0, 500.0});
    histories.push_back(std::move(history));
  }
  return histories;
}

void BM_AlertEngineEvaluate400Apps(benchmark::State& state) {
  const auto now = ombrelith::core::ReferenceClock::fromUnixSeconds(1'800'000'000);
  const auto histories = benchHistories(now);
  const auto& settings = ombrelith::core::AlertSettings::defaults();
  const ombrelith::core::AlertContext context{now, std::nullopt, ombrelith::core::LocalCalendar("UTC"), {}};
  for (auto _ : state) {
    auto result = ombrelith::alerts::AlertEngine::evaluate(histories, settings, {}, context);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_AlertEngineEvaluate400Apps)->Unit(benchmark::kMicrosecond);

}  // namespace
