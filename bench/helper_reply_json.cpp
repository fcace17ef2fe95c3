// The helper's reply: 400 process readings encoded to JSON text, then parsed
// and decoded back, as the app does once a second when the helper serves it.

#include <benchmark/benchmark.h>

#include "Core/JsonCoding.h"

namespace {

using namespace ombrelith::core;

// Shaped like a process reading: thirteen fields, two of them date and duration.
struct Reading {
  std::int32_t pid = 0;
  std::int32_t parentPID = 0;
  std::uint32_t uid = 0;
  std::string name;
  std::optional<std::string> executablePath;
  Date startTime;
  Duration cpuTime{};
  std::uint64_t footprintBytes = 0, diskReadBytes = 0, diskWriteBytes = 0, energyNJ = 0;
  bool isComplete = false;
  std::uint64_t wakeups = 0;
};

void toJSON(json::Value& out, const Reading& r, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("pid", r.pid)
      .field("parentPID", r.parentPID)
      .field("uid", r.uid)
      .field("name", r.name)
      .field("executablePath", r.executablePath)
      .field("startTime", r.startTime)
      .field("cpuTime", r.cpuTime)
      .field("footprintBytes", r.footprintBytes)
      .field("diskReadBytes", r.diskReadBytes)
      .field("diskWriteBytes", r.diskWriteBytes)
      .field("energyNJ", r.energyNJ)
      .field("isComplete", r.isComplete)
      .field("wakeups", r.wakeups);
}

void fromJSON(const json::Value& in, Reading& r, json::Decoder& d) {
  json::ObjectReader o(in, d);
  r = Reading{o.required<std::int32_t>("pid"),
              o.required<std::int32_t>("parentPID"),
              o.required<std::uint32_t>("uid"),
              o.required<std::string>("name"),
              o.optional<std::string>("executablePath"),
              o.required<Date>("startTime"),
              o.required<Duration>("cpuTime"),
              o.required<std::uint64_t>("footprintBytes"),
              o.required<std::uint64_t>("diskReadBytes"),
              o.required<std::uint64_t>("diskWriteBytes"),
              o.required<std::uint64_t>("energyNJ"),
              o.required<bool>("isComplete"),
              o.required<std::uint64_t>("wakeups")};
}

std::vector<Reading> reply() {
  std::vector<Reading> readings;
  for (int i = 0; i < 400; ++i)
    readings.push_back(Reading{1000 + i, 1, 1000, "process-" + std::to_string(i),
                               "/usr/lib/example/bin/process-" + std::to_string(i),
                               dateFromReference(787000000.25 + i), std::chrono::microseconds(123456789 + i),
                               150'000'000ull + i, 4096ull * i, 8192ull * i, 0, true, 17ull * i});
  return readings;
}

void BM_HelperReplyRoundTrip(benchmark::State& state) {
  const auto readings = reply();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = json::encodeText(readings);
    auto back = json::decodeText<std::vector<Reading>>(text);
    if (!back || back->size() != readings.size()) state.SkipWithError("round trip failed");
    bytes = text.size();
    benchmark::DoNotOptimize(back);
  }
  state.counters["replyBytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(readings.size()));
}
BENCHMARK(BM_HelperReplyRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
