// One refresh of the per-app volume model as the tray does it every 2
// seconds: 50 streams (40 processes, some sharing an app) grouped into rows,
// and every row's identity looked up in a snapshot of 500 processes in 100
// apps. Target: under 1 ms.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Core/Records/Snapshot.h"
#include "UI/Shared/Audio/PerAppAudioModel.h"

namespace {

using namespace ombrelith;

void BM_PerAppAudioRefresh(benchmark::State& state) {
  core::Snapshot snapshot;
  for (int app = 0; app < 100; ++app) {
    core::AppAggregate aggregate;
    aggregate.app.id = "app.bench." + std::to_string(app);
    aggregate.app.name = "Bench App " + std::to_string(app);
    aggregate.app.bundleID = aggregate.app.id;
    snapshot.apps.push_back(std::move(aggregate));
  }
  for (int pid = 0; pid < 500; ++pid) {
    core::ProcessSample sample;
    sample.pid = 1000 + pid;
    sample.app = "app.bench." + std::to_string(pid % 100);
    snapshot.processes.push_back(std::move(sample));
  }
  std::vector<core::AudioClient> clients;
  for (int stream = 0; stream < 50; ++stream) {
    // Processes late in the list, so every lookup walks most of it.
    const int pid = 1450 + stream % 40;
    const std::string key = stream % 5 == 0 ? "/usr/bin/player" : "app.bench." + std::to_string(pid % 100);
    clients.push_back({pid, key, 0.5, false, std::nullopt, key, false});
  }
  for (auto _ : state) {
    auto rows = ui::PerAppAudioModel::rowsFrom(clients);
    std::vector<core::AppIdentity> shown;
    shown.reserve(rows.size());
    for (const auto& row : rows) shown.push_back(ui::PerAppAudioModel::identity(row.client, &snapshot));
    benchmark::DoNotOptimize(shown);
  }
}
BENCHMARK(BM_PerAppAudioRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace
