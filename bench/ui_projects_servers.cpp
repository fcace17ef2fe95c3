// One update of the Projects page's Servers tab as a poll brings it: 100
// projects of 5 dev servers each (all figures changed) read into the model
// and drawn into the table. Target: under 8 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <memory>
#include <string>
#include <vector>

#include "Core/Developer/ProjectSource.h"
#include "UI/Shared/Projects/ProjectsModel.h"
#include "UI/Shared/Projects/ProjectsTable.h"

namespace {

using namespace ombrelith;

// Pids and ports are spaced so that no two servers share one: project 2, server 3 has pid 10,023
// and port 3013. The highest port is 3499, well within 16 bits. The round touches the memory
// figure alone.
std::vector<core::Project> benchProjects(int round) {
  std::vector<core::Project> projects;
  for (int p = 0; p < 100; ++p) {
    std::vector<core::DevServer> servers;
    for (int s = 0; s < 5; ++s) {
      core::DevServer server;
      server.pid = 10'000 + p * 10 + s;
      server.name = "node";
      server.command = "node node_modules/.bin/vite --port " + std::to_string(3000 + p * 5 + s);
      server.runtime = core::DevRuntime::node;
      server.ports = {static_cast<std::uint16_t>(3000 + p * 5 + s)};
      server.memoryBytes = 100'000'000ull + static_cast<std::uint64_t>(round);  // a changed figure every round
      // The first server of each project is idle and the other four are working, so both states
      // occur in every project.
      server.activity = s == 0 ? core::ProjectActivity::idle(30) : core::ProjectActivity::working();
      server.stopTarget = core::TerminationTarget::processGroup(server.pid);
      servers.push_back(std::move(server));
    }
    projects.emplace_back("/home/bench/code/p" + std::to_string(p), "p" + std::to_string(p), std::move(servers));
  }
  return projects;
}

// Counts up before each read, so the first list carries round 1 and no two successive reads are
// equal. The list is built anew inside the read, so that cost belongs to whoever calls it.
class BenchSource final : public core::ProjectSource {
 public:
  std::expected<std::vector<core::Project>, core::ProjectSourceError> projects() override {
    return benchProjects(++round);
  }
  int round = 0;
};

void BM_ServersTabUpdate(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static QApplication application(argc, argv);
  auto source = std::make_shared<BenchSource>();
  ui::ProjectsModel model(source);
  // Runs the work on the calling thread, so no thread hand-over enters the timing.
  model.setRunner([](std::function<void()> work) { work(); });
  ui::ProjectsTable table([](const std::string&) {});
  // Connected before the first refresh, so no change is missed. The table is the context object:
  // the connection ends with it, and the lambda cannot run on a destroyed table.
  QObject::connect(&model, &ui::ProjectsModel::projectsChanged, &table,
                   [&] { table.setProjects(model.projects(), core::ReferenceClock::now()); });
  for (auto _ : state) {
    model.refresh();
    // Kept inside the timed loop so that events posted by a refresh are counted with that refresh
    // and do not pile up.
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_ServersTabUpdate)->Unit(benchmark::kMillisecond);

}  // namespace
