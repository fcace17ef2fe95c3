// One process pass (every process's stat, status and io, identities from the
// cache) over this machine's /proc and over a fake /proc of 1,000 processes,
// each set against the bare cost of listing the table and reading the same
// three files per process without parsing anything. The goal: a pass costs at
// most 1.3 times the bare reads. "PassVersusBare" times both in the same
// iterations and reports the ratio and the cost per process.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "FakeProc.h"
#include "Platform/ProcessFiles.h"
#include "Sampling/ProcessSampler.h"

namespace {

using namespace ombrelith;

// The 1,000-process tree, made once at the first benchmark that needs it.
const std::filesystem::path& fixtureProc() {
  static const auto tree = [] {
    auto proc = std::make_unique<testing::FakeProc>();
    for (int i = 0; i < 1000; ++i) {
      const pid_t pid = 1000 + i;
      std::string name = i % 50 == 0 ? "hostile) S 1 (" + std::to_string(i) : "worker-" + std::to_string(i);
      proc->add({.pid = pid,
                 .comm = name.substr(0, 15),
                 .parentPID = 1,
                 .uid = 1000,
                 .userTicks = 1000u + i,
                 .systemTicks = 300u + i,
                 .startTicks = 5000u + i,
                 .anonymousKB = 20000u + i,
                 .swapKB = 0,
                 .readBytes = 4096u * i,
                 .writeBytes = 8192u * i,
                 .exe = "/usr/lib/example/bin/" + name,
                 .cmdline = "/usr/lib/example/bin/" + name + std::string("\0--flag\0", 8)});
    }
    return proc;
  }();
  static const auto path = tree->proc();
  return path;
}

std::filesystem::path procFor(int which) { return which == 0 ? std::filesystem::path("/proc") : fixtureProc(); }

// Lists the table and reads each process's three files once; answers the
// number of processes.
std::size_t bareReads(const platform::ProcessFolder& folder, std::vector<pid_t>& pids, std::string& a,
                      std::string& b, std::string& c) {
  if (!folder.listProcesses(pids)) return 0;
  for (pid_t pid : pids) {
    benchmark::DoNotOptimize(folder.read(pid, "stat", a));
    benchmark::DoNotOptimize(folder.read(pid, "status", b));
    benchmark::DoNotOptimize(folder.read(pid, "io", c));
  }
  return pids.size();
}

void BM_ProcessPass(benchmark::State& state) {
  sampling::ProcessSampler sampler({.proc = procFor(static_cast<int>(state.range(0)))});
  auto warm = sampler.sample();  // identities are resolved once per process instance
  if (!warm) {
    state.SkipWithError("the table cannot be read");
    return;
  }
  std::size_t processes = 0;
  for (auto _ : state) {
    auto readings = sampler.sample();
    processes = readings ? readings->size() : 0;
    benchmark::DoNotOptimize(readings);
  }
  state.counters["processes"] = static_cast<double>(processes);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(processes));
}
BENCHMARK(BM_ProcessPass)->ArgName("fixture")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_BareReads(benchmark::State& state) {
  auto folder = platform::ProcessFolder::open(procFor(static_cast<int>(state.range(0))));
  if (!folder) {
    state.SkipWithError("the table cannot be read");
    return;
  }
  std::vector<pid_t> pids;
  std::string a, b, c;
  std::size_t processes = 0;
  for (auto _ : state) processes = bareReads(*folder, pids, a, b, c);
  state.counters["processes"] = static_cast<double>(processes);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(processes));
}
BENCHMARK(BM_BareReads)->ArgName("fixture")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PassVersusBare(benchmark::State& state) {
  const auto proc = procFor(static_cast<int>(state.range(0)));
  sampling::ProcessSampler sampler({.proc = proc});
  auto folder = platform::ProcessFolder::open(proc);
  if (!folder || !sampler.sample()) {
    state.SkipWithError("the table cannot be read");
    return;
  }
  std::vector<pid_t> pids;
  std::string a, b, c;
  using Clock = std::chrono::steady_clock;
  Clock::duration passTime{}, bareTime{};
  std::size_t processes = 0, passes = 0;
  for (auto _ : state) {
    // Alternate the order so neither side always runs on a warmer cache.
    auto timePass = [&] {
      auto start = Clock::now();
      auto readings = sampler.sample();
      passTime += Clock::now() - start;
      processes += readings ? readings->size() : 0;
    };
    auto timeBare = [&] {
      auto start = Clock::now();
      bareReads(*folder, pids, a, b, c);
      bareTime += Clock::now() - start;
    };
    if (passes++ % 2 == 0) {
      timePass();
      timeBare();
    } else {
      timeBare();
      timePass();
    }
  }
  const double passNs = std::chrono::duration<double, std::nano>(passTime).count();
  const double bareNs = std::chrono::duration<double, std::nano>(bareTime).count();
  state.counters["processes"] = static_cast<double>(processes) / static_cast<double>(passes);
  state.counters["passNsPerProcess"] = passNs / static_cast<double>(processes);
  state.counters["bareNsPerProcess"] = bareNs / static_cast<double>(processes);
  state.counters["passOverBare"] = passNs / bareNs;
}
BENCHMARK(BM_PassVersusBare)->ArgName("fixture")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
