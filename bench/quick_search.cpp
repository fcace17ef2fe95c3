// One keystroke in the quick-search panel: the matcher over a snapshot of
// 600 processes in 100 apps and 20 dev-server projects, with the names
// folded once per snapshot (as the panel does) and folded for the query.

#include <benchmark/benchmark.h>

#include "Core/Records/QuickSearch.h"

namespace {

using namespace ombrelith::core;

// Builds the data both benchmarks search, all of it from loop counters, so every run searches the
// same records.
struct QuickSearchBench {
  Snapshot snapshot;
  std::vector<Project> projects;
  std::vector<QuickSearchPage> pages;

  QuickSearchBench() {
    snapshot.at = dateFromReference(1000);
    for (int app = 0; app < 100; ++app) {
      AppAggregate aggregate;
      aggregate.app.id = "org.example.App" + std::to_string(app);
      aggregate.app.name = "Application " + std::to_string(app);
      // Loads repeat from 0 to 16, so several apps tie: apps 0, 17 and 34 all have 0.
      aggregate.cpuPercent = app % 17;
      aggregate.processCount = 6;
      // Copied rather than moved, because the inner loop still reads the aggregate's id.
      snapshot.apps.push_back(aggregate);
      for (int i = 0; i < 6; ++i) {
        ProcessSample process;
        // Six consecutive pids per app keep them unique: app 2, i 3 gives 1015, and the last is
        // 1599, below the dev servers' 5000.
        process.pid = 1000 + app * 6 + i;
        process.app = aggregate.app.id;
        // The query "work" occurs in all 600 of these names, but in no app, project or server
        // name.
        process.name = "worker-" + std::to_string(app) + "-" + std::to_string(i);
        process.cpuPercent = i;
        snapshot.processes.push_back(process);
      }
    }
    for (int i = 0; i < 20; ++i) {
      Project project;
      project.name = "site" + std::to_string(i);
      DevServer server;
      server.name = "vite";
      server.pid = 5000 + i;
      server.ports = {static_cast<std::uint16_t>(3000 + i)};
      project.servers.push_back(server);
      projects.push_back(project);
    }
    // Of these ids only "network" contains the query.
    for (const auto* id : {"overview", "checkup", "cpu", "gpu", "memory", "disk", "network", "battery", "projects",
                           "agents", "storage", "startup", "security", "volume", "devices", "alerts", "history"})
      pages.push_back({id, id});
  }
};

void BM_QuickSearchKeystroke(benchmark::State& state) {
  QuickSearchBench bench;
  // Built before the loop, so its cost stays out of the measured time.
  const QuickSearchIndex index(bench.snapshot);
  for (auto _ : state)
    benchmark::DoNotOptimize(QuickSearch::results("work", index, bench.projects, true, bench.pages, {}));
}
BENCHMARK(BM_QuickSearchKeystroke)->Unit(benchmark::kMicrosecond);

// Passes the snapshot itself where the benchmark above passes a prebuilt index; the other
// arguments match, so the difference in time comes from that choice.
void BM_QuickSearchKeystrokeFoldingTheSnapshot(benchmark::State& state) {
  QuickSearchBench bench;
  // The copy into the optional is made once, outside the timed loop.
  const std::optional<Snapshot> snapshot = bench.snapshot;
  for (auto _ : state)
    benchmark::DoNotOptimize(QuickSearch::results("work", snapshot, bench.projects, true, bench.pages, {}));
}
BENCHMARK(BM_QuickSearchKeystrokeFoldingTheSnapshot)->Unit(benchmark::kMicrosecond);

}  // namespace
