// The helper's reply: 400 process readings encoded to JSON text, then parsed
// and decoded back, as the app does once a second when the helper serves it.

#include <benchmark/benchmark.h>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Records/ProcessReading.h"

namespace {

using namespace ombrelith::core;

std::vector<ProcessReading> reply() {
  std::vector<ProcessReading> readings;
  for (int i = 0; i < 400; ++i)
    readings.push_back(ProcessReading{1000 + i, 1, 1000, "process-" + std::to_string(i),
                                      "/usr/lib/example/bin/process-" + std::to_string(i),
                                      dateFromReference(787000000.25 + i), std::chrono::microseconds(123456789 + i),
                                      150'000'000ull + i, 4096ull * i, 8192ull * i, 0, true, 17ull * i});
  return readings;
}

void BM_HelperReplyRoundTrip(benchmark::State& state) {
  const auto readings = reply();
  // The reply must come back exactly as it left, checked once outside the timing.
  if (json::decodeText<std::vector<ProcessReading>>(json::encodeText(readings)) != readings) {
    state.SkipWithError("round trip changed the readings");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = json::encodeText(readings);
    auto back = json::decodeText<std::vector<ProcessReading>>(text);
    if (!back || back->size() != readings.size()) state.SkipWithError("round trip failed");
    bytes = text.size();
    benchmark::DoNotOptimize(back);
  }
  state.counters["replyBytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(readings.size()));
}
BENCHMARK(BM_HelperReplyRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
