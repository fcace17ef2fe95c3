// One whole snapshot tick (every system-wide source, a process pass, app
// resolution and the per-app sums) on this machine and on fake process
// tables of 500, 1,000 and 2,000 processes. The goals: the tick at 500
// processes costs at most 10 ms of the sampling thread's CPU, and resolving a
// pass of known processes costs one cache lookup per process.
//
// The tick runs on the sampling thread, not the benchmark's: "threadCPUMs"
// is that thread's CPU time per tick (what the tick costs the machine),
// "tickMs" the tick's own wall-clock measure (which a loaded machine
// stretches).
//
// BM_Tick: args are the table (0: this machine's /proc; else the fixture's
// size) and the mode: 0 the app's pacing while visible (GPU times and network
// counters read every third second) without system detail, so the usage of
// the system's processes found by the previous pass is not read; 1 the same
// with system detail on; 2 everything every tick (system detail, GPU detail,
// network counters queried at each pass). On this machine the user's own
// processes are those of the user running the benchmark: run as root, every
// process is the system's, and mode 0 reads the usage of none.
// BM_TickWithBusyProcesses: modes 0 and 1 over the fixture with a tenth of
// its processes busy at each tick (the fixture is otherwise still, so BM_Tick
// measures processes that have not run).
// BM_TickWithoutTableRead: the same tick over readings taken once from the
// fixture, which leaves the sampler's own share (system sources, resolution,
// rates, sums) without the reading of the process table.
// BM_ResolveKnown: one resolution of a pass whose processes are all cached,
// reported per process against a bare hash-map lookup and copy of the same
// identities ("resolveOverLookup").

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/Records/SamplingExecutor.h"
#include "FakeProc.h"
#include "Grouping/LiveAppResolver.h"
#include "Grouping/SnapshotSampler.h"
#include "Sampling/ProcessSampler.h"
#include "Sensors/SensorSampler.h"

namespace {

using namespace ombrelith;

// A process table shaped like a desktop's: a third of the processes in app
// scopes of twenty apps (each with a desktop entry), a quarter in
// system.slice, the rest in the user's session; parents form short chains.
struct Fixture {
  testing::FakeProc proc;
  std::filesystem::path data;  // the XDG data folder with the desktop entries

  explicit Fixture(int count) {
    data = proc.root() / "share";
    std::filesystem::create_directories(data / "applications");
    for (int app = 0; app < 20; ++app)
      testing::FakeProc::write(data / "applications" / ("org.example.App" + std::to_string(app) + ".desktop"),
                               "[Desktop Entry]\nType=Application\nName=App " + std::to_string(app) + "\nIcon=app" +
                                   std::to_string(app) + "\n");
    for (int i = 0; i < count; ++i) {
      const pid_t pid = 1000 + i;
      const bool system = i % 4 == 1;
      proc.add(process(i, 0));
      std::string cgroup;
      if (system)
        cgroup = "0::/system.slice/example-" + std::to_string(i % 30) + ".service\n";
      else if (i % 3 == 0)
        cgroup = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.example.App" +
                 std::to_string(i % 20) + "-" + std::to_string(4000 + i % 20) + ".scope\n";
      else
        cgroup = "0::/user.slice/user-1000.slice/session-2.scope\n";
      testing::FakeProc::write(proc.folder(pid) / "cgroup", cgroup);
    }
  }

  // The i-th process after `ran` more ticks of CPU.
  static testing::FakeProcess process(int i, std::uint64_t ran) {
    const pid_t pid = 1000 + i;
    const std::string name = "worker-" + std::to_string(i);
    const bool system = i % 4 == 1;
    return {.pid = pid,
            .comm = name.substr(0, 15),
            .parentPID = i % 5 == 0 ? 1 : pid - 1,
            .uid = system ? 0u : 1000u,
            .userTicks = 1000u + i + ran,
            .systemTicks = 300u + i,
            .startTicks = 5000u + i,
            .anonymousKB = 20000u + i,
            .readBytes = 4096u * i,
            .writeBytes = 8192u * i,
            .exe = (system ? "/usr/lib/systemd/" : "/opt/example/bin/") + name,
            .cmdline = "/opt/example/bin/" + name + std::string("\0--flag\0", 8)};
  }

  platform::SystemRoots roots() const { return {.proc = proc.proc()}; }

  std::shared_ptr<grouping::LiveAppResolver> resolver() const {
    grouping::LiveAppResolver::Options options;
    options.roots = roots();
    options.dataFolders = std::vector<std::filesystem::path>{data};
    options.userID = 1000;
    options.responsible = [](std::int32_t) { return std::optional<std::int32_t>{}; };
    return std::make_shared<grouping::LiveAppResolver>(options);
  }
};

Fixture& fixture(int count) {
  static std::map<int, std::unique_ptr<Fixture>> made;
  auto& slot = made[count];
  if (!slot) slot = std::make_unique<Fixture>(count);
  return *slot;
}

grouping::SnapshotSampler::Sources sources(int table) {
  auto s = grouping::SnapshotSampler::liveSources(std::make_shared<sampling::ProcessSampler>());
  // Without the key cache: a benchmark leaves the preferences alone.
  s.sensors = std::make_shared<sensors::SensorSampler>();
  if (table != 0) {
    const auto& f = fixture(table);
    s.processes = std::make_shared<sampling::ProcessSampler>(f.roots());
    s.resolver = f.resolver();
  }
  return s;
}

// The sampling thread's CPU time so far, in nanoseconds.
double samplingThreadCPUNs() {
  return ombrelith::core::SamplingExecutor::shared().runAndWait([] {
    timespec used{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) * 1e9 + static_cast<double>(used.tv_nsec);
  });
}

void BM_Tick(benchmark::State& state) {
  const int table = static_cast<int>(state.range(0));
  const int mode = static_cast<int>(state.range(1));
  const bool everything = mode == 2;
  auto sampler =
      grouping::SnapshotSampler::create(sources(table), everything ? grouping::SnapshotSampler::NetworkIntervals{}
                                                                   : grouping::SnapshotSampler::appNetworkIntervals);
  sampler->setCadence(core::SamplingCadence::visible);
  sampler->setSystemDetail(mode != 0);
  sampler->setGPUDetail(everything);
  // Two ticks first: the baseline, then a pass that fills every cache.
  sampler->tick();
  auto last = sampler->tick();

  std::int64_t ticks = 0;
  double tickNs = 0;
  const double cpuBefore = samplingThreadCPUNs();
  for (auto _ : state) {
    last = sampler->tick();
    tickNs += static_cast<double>(sampler->lastTickDuration().count());
    ++ticks;
  }
  const double cpuNs = samplingThreadCPUNs() - cpuBefore;
  state.counters["processes"] = static_cast<double>(last.processCount);
  state.counters["apps"] = static_cast<double>(last.apps.size());
  state.counters["samples"] = static_cast<double>(last.processes.size());
  // The tick as it measures itself, without the hop onto the sampling thread.
  state.counters["tickMs"] = tickNs / static_cast<double>(ticks) / 1e6;
  state.counters["threadCPUMs"] = cpuNs / static_cast<double>(ticks) / 1e6;
}
BENCHMARK(BM_Tick)
    ->ArgNames({"table", "mode"})
    ->ArgsProduct({{0, 500, 1000, 2000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// BM_Tick over a fixture where a tenth of the processes ran since the last
// tick (a different tenth each time, their stat rewritten between ticks,
// outside the sampling thread's time): the processes whose files are read in
// full at every pass, beside the idle rest.
void BM_TickWithBusyProcesses(benchmark::State& state) {
  const int table = static_cast<int>(state.range(0));
  auto& f = fixture(table);
  auto sampler = grouping::SnapshotSampler::create(sources(table), grouping::SnapshotSampler::appNetworkIntervals);
  sampler->setCadence(core::SamplingCadence::visible);
  sampler->setSystemDetail(state.range(1) != 0);
  sampler->tick();
  sampler->tick();
  std::vector<std::uint64_t> ran(static_cast<std::size_t>(table), 0);
  std::int64_t ticks = 0;
  double cpuNs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = static_cast<int>(ticks % 10); i < table; i += 10)
      f.proc.writeStat(Fixture::process(i, ++ran[static_cast<std::size_t>(i)]));
    const double cpuBefore = samplingThreadCPUNs();
    state.ResumeTiming();
    sampler->tick();
    state.PauseTiming();
    cpuNs += samplingThreadCPUNs() - cpuBefore;
    state.ResumeTiming();
    ++ticks;
  }
  state.counters["threadCPUMs"] = cpuNs / static_cast<double>(ticks) / 1e6;
}
BENCHMARK(BM_TickWithBusyProcesses)
    ->ArgNames({"table", "mode"})
    ->ArgsProduct({{500, 1000, 2000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Answers the fixture's readings as read once, each process a little busier
// at every pass: the tick without the cost of reading the process table.
class ReplayedProcesses final : public core::ProcessSource {
 public:
  explicit ReplayedProcesses(std::vector<core::ProcessReading> readings) : readings_(std::move(readings)) {}
  std::expected<std::vector<core::ProcessReading>, core::SamplingError> sample() override {
    for (auto& r : readings_) r.cpuTime += std::chrono::milliseconds(3);
    return readings_;
  }

 private:
  std::vector<core::ProcessReading> readings_;
};

void BM_TickWithoutTableRead(benchmark::State& state) {
  const int table = static_cast<int>(state.range(0));
  const auto& f = fixture(table);
  auto readings = sampling::ProcessSampler(f.roots()).sample();
  if (!readings) {
    state.SkipWithError("the fixture cannot be read");
    return;
  }
  auto s = sources(table);
  s.processes = std::make_shared<ReplayedProcesses>(std::move(*readings));
  auto sampler = grouping::SnapshotSampler::create(std::move(s), grouping::SnapshotSampler::appNetworkIntervals);
  sampler->setCadence(core::SamplingCadence::visible);
  sampler->tick();
  sampler->tick();
  double tickNs = 0;
  const double cpuBefore = samplingThreadCPUNs();
  for (auto _ : state) {
    benchmark::DoNotOptimize(sampler->tick());
    tickNs += static_cast<double>(sampler->lastTickDuration().count());
  }
  const double cpuNs = samplingThreadCPUNs() - cpuBefore;
  state.counters["tickMs"] = tickNs / static_cast<double>(state.iterations()) / 1e6;
  state.counters["threadCPUMs"] = cpuNs / static_cast<double>(state.iterations()) / 1e6;
}
BENCHMARK(BM_TickWithoutTableRead)->ArgName("table")->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ResolveKnown(benchmark::State& state) {
  const auto& f = fixture(static_cast<int>(state.range(0)));
  sampling::ProcessSampler processes(f.roots());
  auto readings = processes.sample();
  if (!readings) {
    state.SkipWithError("the fixture cannot be read");
    return;
  }
  auto resolver = f.resolver();
  const auto resolved = resolver->resolve(*readings);  // every process now known

  // The reference: one hash lookup and one identity copy per process.
  std::unordered_map<std::int32_t, core::AppIdentity> table(resolved.begin(), resolved.end());
  using Clock = std::chrono::steady_clock;
  Clock::duration resolveTime{}, lookupTime{};
  for (auto _ : state) {
    auto start = Clock::now();
    const auto& answer = resolver->resolve(*readings);
    resolveTime += Clock::now() - start;
    benchmark::DoNotOptimize(answer);

    start = Clock::now();
    std::unordered_map<std::int32_t, core::AppIdentity> bare;
    bare.reserve(readings->size());
    for (const auto& r : *readings)
      if (auto found = table.find(r.pid); found != table.end()) bare.emplace(r.pid, found->second);
    lookupTime += Clock::now() - start;
    benchmark::DoNotOptimize(bare);
  }
  const double perPass = static_cast<double>(state.iterations()) * static_cast<double>(readings->size());
  const double resolveNs = std::chrono::duration<double, std::nano>(resolveTime).count();
  const double lookupNs = std::chrono::duration<double, std::nano>(lookupTime).count();
  state.counters["processes"] = static_cast<double>(readings->size());
  state.counters["resolveNsPerProcess"] = resolveNs / perPass;
  state.counters["lookupNsPerProcess"] = lookupNs / perPass;
  state.counters["resolveOverLookup"] = resolveNs / lookupNs;
  state.counters["cachedIdentities"] = static_cast<double>(resolver->cachedIdentityCount());
}
BENCHMARK(BM_ResolveKnown)->ArgName("table")->Arg(500)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
