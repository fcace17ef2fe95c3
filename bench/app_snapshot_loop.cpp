// One pass of the app's snapshot loop over a snapshot of 400 or 2,000
// processes in 40 apps, with every step filled as in the live pipeline:
// recording into an in-memory history, the per-app and system alert rules,
// runaway reports, the widget feed, the project monitor, the coding-agent
// recorder over the live agent source (reading a fixture /proc that holds the
// snapshot's processes, none of them an agent of this user), the network and
// build recorders, the controls file and today's widget figures. Each pass is
// one second later, so the once-a-minute agent check weighs as it does at one
// snapshot a second: the time per pass is the loop's CPU per second. Target:
// under 20 ms, the tick budget left after sampling.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "Alerts/AlertMonitor.h"
#include "App/AlertInputBuilders.h"
#include "App/SnapshotLoop.h"
#include "FakeProcessTree.h"
#include "History/SQLiteHistoryStore.h"
#include "Projects/LiveAgentSource.h"
#include "Projects/ProjectMonitor.h"
#include "Readouts/ControlLink.h"
#include "Readouts/WidgetFeed.h"
#include "Recorders/AgentHistoryRecorder.h"
#include "Recorders/BuildRecorder.h"
#include "Recorders/NetworkRecorder.h"
#include "Recorders/WidgetHookup.h"
#include "Simulated/SimulatedCatalog.h"
#include "Simulated/SimulatedServices.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Testing/TestFolder.h"

namespace {

using namespace ombrelith;

class LoopBenchObserver final : public app::SnapshotObserver {
 public:
  explicit LoopBenchObserver(std::function<void(const core::Snapshot&)> call) : call_(std::move(call)) {}
  void observe(const core::Snapshot& snapshot) override { call_(snapshot); }

 private:
  std::function<void(const core::Snapshot&)> call_;
};

// A simulated snapshot widened to `count` processes in 40 apps.
core::Snapshot loopBenchSnapshot(simulated::SimulatedSnapshotSource& source, int count) {
  core::Snapshot snapshot = source.tick();
  const auto apps = snapshot.apps;
  const auto processes = snapshot.processes;
  snapshot.apps.clear();
  snapshot.processes.clear();
  for (int app = 0; app < 40; ++app) {
    auto aggregate = apps[static_cast<std::size_t>(app) % apps.size()];
    aggregate.app.id = "org.bench.App" + std::to_string(app);
    aggregate.app.name = "App " + std::to_string(app);
    aggregate.processCount = count / 40;
    snapshot.apps.push_back(std::move(aggregate));
  }
  for (int process = 0; process < count; ++process) {
    auto sample = processes[static_cast<std::size_t>(process) % processes.size()];
    sample.pid = 20'000 + process;
    sample.app = snapshot.apps[static_cast<std::size_t>(process) % snapshot.apps.size()].app.id;
    snapshot.processes.push_back(std::move(sample));
  }
  snapshot.processCount = count;
  return snapshot;
}

// The snapshot's processes as the kernel shows them, owned by another user:
// a name that could be an agent's root is looked at, never taken.
void loopBenchProcesses(testing::FakeProcessTree& tree, const core::Snapshot& snapshot) {
  for (const auto& sample : snapshot.processes) {
    testing::FakeProcess process;
    process.pid = sample.pid;
    process.comm = sample.name.substr(0, 15);
    process.uid = ::getuid() + 1;
    process.arguments = {sample.name};
    process.exe = "/usr/bin/" + sample.name;
    tree.add(process);
  }
}

void BM_SnapshotLoopIteration(benchmark::State& state) {
  testing::TestFolder folder;
  simulated::SimulatedSnapshotSource source;
  core::Snapshot snapshot = loopBenchSnapshot(source, static_cast<int>(state.range(0)));
  testing::FakeProcessTree tree;
  loopBenchProcesses(tree, snapshot);
  auto store = std::shared_ptr<history::SQLiteHistoryStore>(
      std::move(*history::SQLiteHistoryStore::create(std::nullopt, 365, source.timelineClock())));
  alerts::AlertMonitor monitor(std::make_shared<simulated::SimulatedAlertDeliverer>(), store,
                               core::AlertSettings::defaults());
  auto feed = recorders::openWidgetFeed([&folder](std::string_view key) -> std::optional<std::string> {
    if (key == "XDG_DATA_HOME") return folder.path().string();
    return std::nullopt;
  });
  auto controls = recorders::openControlPublisher(*feed);
  recorders::NetworkRecorder network([] { return std::optional<core::NetworkDetails::WiFi>(); });
  network.attach(store);
  recorders::BuildRecorder builds(recorders::BuildProbe::live());
  recorders::AgentHistoryRecorder agents(
      std::make_shared<projects::LiveAgentSource>(projects::ProcessInspector(tree.roots()),
                                                  projects::LiveAgentSource::Environment::live()),
      [] { return core::AlertSettings::defaults(); });
  projects::ProjectMonitor projectMonitor([&snapshot] { return snapshot.at; },
                                          projects::ProcessInspector(tree.roots()));
  recorders::TodayWidgetUpdater today(
      *feed, {[](core::Date) { return std::vector<core::CrashReport>(); }, [] { return true; }, store.get()});

  app::SnapshotLoopSteps steps;
  steps.frontmostApp = [] { return std::optional<std::string>("org.bench.App3"); };
  steps.record = [&store](const core::Snapshot& snapshot) { return store->record(snapshot); };
  steps.evaluate = [&monitor](const core::Snapshot& snapshot, const std::optional<std::string>& front) {
    monitor.evaluate(snapshot, front);
  };
  steps.updateProjects = [&projectMonitor](const core::Snapshot& snapshot) { projectMonitor.update(snapshot); };
  steps.considerWidget = [&feed](const core::Snapshot& snapshot) { feed->consider(snapshot); };
  steps.alertSettings = [] { return core::AlertSettings::defaults(); };
  steps.evaluateSystemRules = [&monitor](const alerts::SystemAlertInputs& inputs, core::Date now) {
    monitor.evaluateSystemRules(inputs, now);
  };
  steps.runawayReports = [](const std::vector<core::RunawayWatch::Finding>& findings, const core::Snapshot& snapshot) {
    return app::AlertInputBuilders::runawayReports(
        findings, snapshot, false, [](std::int32_t) { return app::AlertInputBuilders::ProcessOwner{}; });
  };
  auto rules = steps.evaluateSystemRules;
  steps.agentRecorder = std::make_shared<LoopBenchObserver>(
      [&agents, &store, rules](const core::Snapshot& snapshot) { agents.record(snapshot, *store, rules); });
  steps.networkRecorder =
      std::make_shared<LoopBenchObserver>([&network](const core::Snapshot& snapshot) { network.record(snapshot); });
  steps.buildRecorder = std::make_shared<LoopBenchObserver>(
      [&builds, &store](const core::Snapshot& snapshot) { builds.record(snapshot, *store); });
  steps.publishControls = [&controls] { controls->publish(false); };
  steps.todayUpdater = std::make_shared<LoopBenchObserver>(
      [&today, &store](const core::Snapshot& snapshot) { today.update(snapshot, *store); });
  app::SnapshotLoop loop(std::move(steps));

  for (auto _ : state) {
    // One second later each pass, so minutes close and are written as they would be.
    snapshot.at += std::chrono::seconds(1);
    // Some process is always busier or quieter than a second ago.
    snapshot.processes.back().cpuPercent = snapshot.processes.back().cpuPercent > 1 ? 0.5 : 1.5;
    loop.process(snapshot);
  }
  state.counters["processes"] = static_cast<double>(snapshot.processes.size());
}
BENCHMARK(BM_SnapshotLoopIteration)->Arg(400)->Arg(2'000)->Unit(benchmark::kMillisecond);

}  // namespace
