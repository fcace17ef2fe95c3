// One agents poll and one dev-tools poll over a fixture /proc of 600 of the
// user's processes: 3 coding agents with 5 children each, 6 language
// servers and watchers (2 left behind), and the rest plain workers. The
// Agents page polls every 3 seconds and the Dev Tools tab every 10, so a
// poll under 25 ms keeps either under 1 % of a core.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "FakeProcessTree.h"
#include "Projects/DevTools.h"
#include "Projects/LiveAgentSource.h"

namespace {

using ombrelith::testing::FakeProcess;
using ombrelith::testing::FakeProcessTree;

// The fixed processes take 26 of these and workers fill the rest. The pids run from 2000 to 2599.
constexpr int benchProcessCount = 600;

// Holds the fixture tree and the home path inside it. Both polls build one before timing starts
// and keep it in scope while their source reads from it.
struct DeveloperTable {
  FakeProcessTree tree;
  std::string home;

  DeveloperTable() {
    home = (tree.folder().path() / "home").string();
    int pid = 2000;
    // Returns the pid it just used, which later calls pass as their parent, so a parent has to be
    // added before its children. The terminal gets 2000, the first agent 2001 and its node
    // children 2002 to 2006.
    auto add = [&](std::string comm, int parent, std::vector<std::string> arguments, std::string exe) {
      FakeProcess process;
      process.pid = pid++;
      process.comm = std::move(comm);
      process.parentPID = parent;
      process.uid = ::getuid();
      process.arguments = std::move(arguments);
      process.exe = std::move(exe);
      process.cwd = home + "/code/shop";
      process.rssAnonKB = 30'000;
      process.userTicks = 100;
      tree.add(process);
      return process.pid;
    };
    const int terminal = add("kitty", 1, {"kitty"}, "/usr/bin/kitty");
    for (const char* agent : {"claude", "codex", "aider"}) {
      const int root = add(agent, terminal, {agent}, std::string("/usr/local/bin/") + agent);
      for (int child = 0; child < 5; ++child) add("node", root, {"node", "server.js"}, "/usr/bin/node");
    }
    // The editor gets pid 2019. The six tools after it, 2020 to 2025, are the ones BM_DevToolsPoll
    // expects.
    const int editor = add("code", 1, {"code"}, "/usr/share/code/code");
    add("gopls", editor, {"gopls", "serve"}, "/usr/bin/gopls");
    add("rust-analyzer", editor, {"rust-analyzer"}, "/usr/bin/rust-analyzer");
    add("clangd", editor, {"clangd"}, "/usr/bin/clangd");
    add("watchman", 1, {"watchman"}, "/usr/bin/watchman");
    add("gopls", 1, {"gopls", "serve"}, "/usr/bin/gopls");  // left behind
    add("rust-analyzer", 1, {"rust-analyzer"}, "/usr/bin/rust-analyzer");
    while (pid < 2000 + benchProcessCount) add("worker", 1, {"/usr/lib/worker", "--queue"}, "/usr/lib/worker");
  }
};

void BM_AgentsPoll(benchmark::State& state) {
  DeveloperTable table;
  auto environment = ombrelith::projects::LiveAgentSource::Environment::live();
  // Only the home is replaced; the other fields stay as live() filled them.
  environment.home = table.home;
  // Built once, so anything the source keeps between polls carries over from one iteration to the
  // next.
  ombrelith::projects::LiveAgentSource source(ombrelith::projects::ProcessInspector(table.tree.roots()), environment);
  for (auto _ : state) {
    auto sessions = source.sessions();
    // One session is expected per agent root: the 15 node children must not add any. A failed poll
    // is caught before its size is read.
    if (!sessions || sessions->size() != 3) state.SkipWithError("wrong agent count");
    benchmark::DoNotOptimize(sessions);
  }
}
BENCHMARK(BM_AgentsPoll)->Unit(benchmark::kMillisecond);

void BM_DevToolsPoll(benchmark::State& state) {
  DeveloperTable table;
  auto environment = ombrelith::projects::LiveDevTools::Environment::live();
  environment.home = table.home;
  ombrelith::projects::LiveDevTools source(ombrelith::projects::ProcessInspector(table.tree.roots()), environment);
  for (auto _ : state) {
    auto tools = source.tools();
    // Changing the tools in DeveloperTable means changing this count too; repeated names count
    // separately, as with the two gopls.
    if (tools.size() != 6) state.SkipWithError("wrong tool count");
    benchmark::DoNotOptimize(tools);
  }
}
BENCHMARK(BM_DevToolsPoll)->Unit(benchmark::kMillisecond);

}  // namespace
