// One project-monitor refresh over a fixture /proc of 500 processes of which
// 20 are dev servers in 20 project folders: taking in a snapshot, and
// answering the projects (the per-process reads run on the sampling thread).

#include <benchmark/benchmark.h>

#include <filesystem>

#include "FakeProcessTree.h"
#include "Projects/ProjectMonitor.h"

namespace {

using ombrelith::testing::FakeDescriptor;
using ombrelith::testing::FakeProcess;
using ombrelith::testing::FakeProcessTree;

// The first benchProjectCount indices become the dev servers and the rest plain workers, so this
// count must stay at least as large as the project count for the check in
// BM_ProjectMonitorProjects to hold.
constexpr int benchProcessCount = 500;
constexpr int benchProjectCount = 20;

// Builds the fake /proc and the snapshot in one loop, so each pid in the snapshot, 1000 to 1499,
// has its process in the tree.
struct MonitorBench {
  FakeProcessTree tree;
  std::string home;
  ombrelith::core::Snapshot snapshot;

  MonitorBench() {
    home = (tree.folder().path() / "home").string();
    for (int i = 0; i < benchProcessCount; ++i) {
      const int pid = 1000 + i;
      FakeProcess process;
      process.pid = pid;
      process.comm = i < benchProjectCount ? "node" : "worker";
      process.parentPID = 1;
      process.exe = i < benchProjectCount ? "/usr/bin/node" : "/usr/lib/worker";
      // Dereferences exe, so exe has to be assigned before the arguments.
      process.arguments = {*process.exe, "--serve", "index.js"};
      process.rssAnonKB = 20'000;
      process.descriptors = std::vector<FakeDescriptor>{
          {0, "/dev/null", 0100000}, {1, "/tmp/log", 0102001}, {2, "/tmp/log", 0102001}, {3, "pipe:[1]", 0}};
      if (i < benchProjectCount) {
        // The manifest lies in the site folder while the process works in src below it, so the
        // working directory alone is not the folder that holds package.json.
        const std::string project = home + "/code/site" + std::to_string(i);
        std::filesystem::create_directories(project + "/src");
        tree.folder().write("home/code/site" + std::to_string(i) + "/package.json", "{}");
        process.cwd = project + "/src";
        char local[32];
        // The port goes into the row as four hex digits: i = 0 gives 3000, written 0BB8, and i =
        // 19 gives 3019, written 0BCB.
        std::snprintf(local, sizeof local, "00000000:%04X", 3000 + i);
        process.tcp = FakeProcessTree::inetRow(local, "00000000:0000", "0A", 90'000 + i);
        // The inode must equal the one in the tcp row above, as it is what ties the listening port
        // to this process: for i = 3 both say 90003. The list was assigned before this branch,
        // which the push through the optional relies on.
        process.descriptors->push_back({4, "socket:[" + std::to_string(90'000 + i) + "]", 02});
      } else {
        // Workers share the home folder, where the fixture puts no package.json directly, so they
        // should add nothing to the expected 20 projects.
        process.cwd = home;
      }
      tree.add(process);
      snapshot.processes.push_back({.pid = pid, .app = "terminal", .name = process.comm, .cpuPercent = 0.5});
    }
    snapshot.system.cpu.perCorePercent.assign(8, 0);
  }
};

ombrelith::projects::ProjectMonitor benchMonitor(const ombrelith::projects::ProcessInspector& inspector,
                                                 const std::string& home) {
  auto environment = ombrelith::projects::ProjectMonitor::Environment::live();
  // Home points into the fixture's folder, where the sites were written; the other settings stay
  // live.
  environment.home = home;
  return ombrelith::projects::ProjectMonitor([] { return ombrelith::core::ReferenceClock::now(); }, inspector,
                                             environment);
}

void BM_ProjectMonitorUpdate(benchmark::State& state) {
  MonitorBench bench;
  ombrelith::projects::ProcessInspector inspector(bench.tree.roots());
  auto monitor = benchMonitor(inspector, bench.home);
  double at = 0;
  for (auto _ : state) {
    // A snapshot that differs from the previous one, as every tick's does.
    bench.snapshot.at = ombrelith::core::dateFromReference(at += 1);
    // Uses the value just advanced for the date, so the first process reads 1, then 2, and so on.
    bench.snapshot.processes.front().cpuPercent = at;
    monitor.update(bench.snapshot);
  }
}
BENCHMARK(BM_ProjectMonitorUpdate);

void BM_ProjectMonitorProjects(benchmark::State& state) {
  MonitorBench bench;
  ombrelith::projects::ProcessInspector inspector(bench.tree.roots());
  auto monitor = benchMonitor(inspector, bench.home);
  // Runs once ahead of the loop, so only projects() is timed.
  monitor.update(bench.snapshot);
  for (auto _ : state) {
    auto projects = monitor.projects();
    if (!projects || projects->size() != benchProjectCount) state.SkipWithError("wrong project count");
    benchmark::DoNotOptimize(projects);
  }
}
BENCHMARK(BM_ProjectMonitorProjects)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The same answer over this machine's own /proc and its processes, for the
// cost of the real kernel files next to the fixture's.
void BM_ProjectMonitorProjectsThisMachine(benchmark::State& state) {
  const auto& inspector = ombrelith::projects::ProcessInspector::live();
  ombrelith::core::Snapshot snapshot;
  // The pids are listed once, so a process that exits during the loop stays in the snapshot.
  for (auto pid : inspector.allPIDs())
    snapshot.processes.push_back({.pid = pid, .app = "terminal", .name = "p", .cpuPercent = 0.5});
  snapshot.system.cpu.perCorePercent.assign(8, 0);
  ombrelith::projects::ProjectMonitor monitor([] { return ombrelith::core::ReferenceClock::now(); });
  monitor.update(snapshot);
  for (auto _ : state) benchmark::DoNotOptimize(monitor.projects());
  state.counters["processes"] = static_cast<double>(snapshot.processes.size());
}
BENCHMARK(BM_ProjectMonitorProjectsThisMachine)->Unit(benchmark::kMillisecond);

}  // namespace
