// Handing one snapshot of 400 processes to 10 subscribers. The goal: a
// publish costs next to nothing beside the tick itself, whatever the number
// of subscribers.
//
// BM_PublishCopyEach: the old way, a Snapshot copied into each subscriber's
// mailbox (and into the broadcaster's latest value).
// BM_PublishShared: the way snapshots are published now, one immutable
// std::shared_ptr<const Snapshot> that every mailbox shares.
// BM_PublishSharedToCallBacks: the same to subscribers that are called back
// (each call-back only counts, as one that posts a queued call would).
// Subscribers do not read, so each publish also releases the value it
// replaces, as in a steady state where readers keep up.

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Core/Foundation/LatestValue.h"
#include "Core/Records/Snapshot.h"
#include "Core/Records/SnapshotSource.h"

namespace {

using namespace ombrelith;

constexpr int processCount = 400;
constexpr int subscriberCount = 10;

core::Snapshot makeSnapshot() {
  std::vector<core::ProcessSample> processes;
  std::vector<core::AppAggregate> apps;
  for (int app = 0; app < 40; ++app) {
    core::AppAggregate aggregate;
    aggregate.app = {.id = "org.example.Application" + std::to_string(app),
                     .name = "Example Application " + std::to_string(app),
                     .bundleID = "org.example.Application" + std::to_string(app),
                     .iconKey = "org.example.Application" + std::to_string(app),
                     .kind = core::AppIdentity::Kind::app};
    aggregate.processCount = processCount / 40;
    aggregate.cpuPercent = app;
    aggregate.memoryBytes = 1000000u * app;
    apps.push_back(aggregate);
  }
  std::set<std::int32_t> system;
  for (int i = 0; i < processCount; ++i) {
    core::ProcessSample p;
    p.pid = 1000 + i;
    p.app = "org.example.Application" + std::to_string(i % 40);
    p.name = "example-worker-process-" + std::to_string(i);  // past the short-string buffer, as real names often are
    p.cpuPercent = i * 0.1;
    p.footprintBytes = 20000000u + i;
    p.diskReadBPS = i;
    p.diskWriteBPS = 2.0 * i;
    p.netInBPS = 10.0 * i;
    p.netOutBPS = 5.0 * i;
    processes.push_back(std::move(p));
    if (i % 4 == 1) system.insert(1000 + i);
  }
  core::SystemSample machine;
  machine.cpu.perCorePercent.assign(16, 12.5);
  return core::Snapshot(core::Date{}, std::chrono::seconds(1), machine, std::move(apps), std::move(processes),
                        std::nullopt, std::move(system));
}

void BM_PublishCopyEach(benchmark::State& state) {
  const auto snapshot = makeSnapshot();
  core::LatestValueBroadcaster<core::Snapshot> hub;
  std::vector<core::LatestValueStream<core::Snapshot>> streams;
  for (int i = 0; i < subscriberCount; ++i) streams.push_back(hub.subscribe());
  for (auto _ : state) hub.publish(snapshot);
  state.counters["subscribers"] = subscriberCount;
}
BENCHMARK(BM_PublishCopyEach);

void BM_PublishShared(benchmark::State& state) {
  const auto snapshot = std::make_shared<const core::Snapshot>(makeSnapshot());
  core::LatestValueBroadcaster<core::SharedSnapshot> hub;
  std::vector<core::LatestValueStream<core::SharedSnapshot>> streams;
  for (int i = 0; i < subscriberCount; ++i) streams.push_back(hub.subscribe());
  for (auto _ : state) hub.publish(snapshot);
  state.counters["subscribers"] = subscriberCount;
}
BENCHMARK(BM_PublishShared);

void BM_PublishSharedToCallBacks(benchmark::State& state) {
  const auto snapshot = std::make_shared<const core::Snapshot>(makeSnapshot());
  core::LatestValueBroadcaster<core::SharedSnapshot> hub;
  std::atomic<int> calls{0};
  std::vector<core::LatestValueStream<core::SharedSnapshot>> streams;
  for (int i = 0; i < subscriberCount; ++i) streams.push_back(hub.subscribe([&calls] { ++calls; }));
  for (auto _ : state) {
    hub.publish(snapshot);
    // Each reader takes its value, as the posted read would, so the next
    // publish calls every subscriber back again.
    for (auto& stream : streams) benchmark::DoNotOptimize(stream.tryNext());
  }
  state.counters["calls"] = benchmark::Counter(calls.load(), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PublishSharedToCallBacks);

}  // namespace
