// One reading of every process as the privileged helper answers it, at
// about 2,000 processes (sleeping children are started to reach the count):
// through the kernel's task iterator, and through /proc as the app's sampler
// reads between passes; each with the reply's encoding in the helper (its
// compact form, and JSON beside it) and its decoding in the app, and each
// part on its own, so that it shows which part dominates. CPU time is the
// thread's, the kernel's part included.
//
//   bench_helper_process_reading [--benchmark_...]   (as root; the
//   iterator needs CAP_BPF and CAP_PERFMON; OMBRELITH_BENCH_PROCESSES sets
//   the count)

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "OmbrelithHelper/TaskIterator.h"
#include "OmbrelithHelper/TaskProcessSource.h"
#include "Sampling/HelperContract.h"
#include "Sampling/ProcessSampler.h"

extern char** environ;

namespace {

using namespace ombrelith;

std::size_t processCount() {
  std::size_t count = 0;
  if (DIR* proc = ::opendir("/proc")) {
    while (dirent* entry = ::readdir(proc))
      if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9') ++count;
    ::closedir(proc);
  }
  return count;
}

std::vector<pid_t>& children() {
  static std::vector<pid_t> started;
  return started;
}

void endChildren() {
  for (pid_t pid : children()) ::kill(pid, SIGKILL);
  for (pid_t pid : children()) ::waitpid(pid, nullptr, 0);
}

// Sleeping children up to the count, once for the whole program.
std::size_t processesStarted() {
  static const std::size_t count = [] {
    const char* asked = std::getenv("OMBRELITH_BENCH_PROCESSES");
    const std::size_t want = asked ? std::strtoul(asked, nullptr, 10) : 2000;
    std::size_t have = processCount();
    char sleep[] = "sleep", forever[] = "1000000";
    char* argv[] = {sleep, forever, nullptr};
    for (; have < want; ++have) {
      pid_t pid = -1;
      if (::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) != 0) break;
      children().push_back(pid);
    }
    std::atexit(endChildren);
    return processCount();
  }();
  return count;
}

helper::TaskIterator* iterator(benchmark::State& state) {
  static auto loaded = helper::TaskIterator::load();
  if (!loaded) {
    state.SkipWithError(("no task iterator: " + loaded.error()).c_str());
    return nullptr;
  }
  return loaded->get();
}

helper::TaskProcessSource& iteratorSource(benchmark::State& state) {
  static helper::TaskProcessSource source = [&] {
    auto loaded = helper::TaskIterator::load();
    return helper::TaskProcessSource(std::move(loaded));
  }();
  if (!source.readsThroughIterator()) state.SkipWithError("no task iterator");
  return source;
}

void count(benchmark::State& state, std::size_t readings) {
  state.counters["processes"] = static_cast<double>(readings);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(readings));
}

// The kernel's walk and the records' parsing alone.
void BM_IteratorWalk(benchmark::State& state) {
  processesStarted();
  auto* walk = iterator(state);
  if (!walk) return;
  std::vector<helper::TaskProcess> processes;
  for (auto _ : state) {
    if (!walk->read(processes)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(processes.data());
  }
  count(state, processes.size());
}
BENCHMARK(BM_IteratorWalk)->Unit(benchmark::kMicrosecond);

// The helper's readings through the iterator: the walk, the /proc listing
// that catches what it misses, and the cached identities.
void BM_IteratorReadings(benchmark::State& state) {
  processesStarted();
  auto& source = iteratorSource(state);
  std::size_t readings = 0;
  for (auto _ : state) {
    auto read = source.sample();
    if (!read) state.SkipWithError("sample failed");
    readings = read ? read->size() : 0;
  }
  count(state, readings);
}
BENCHMARK(BM_IteratorReadings)->Unit(benchmark::kMicrosecond);

// The same through /proc, as the sampler's passes after the first read it
// (usage files of idle processes every tenth pass).
void BM_ProcReadings(benchmark::State& state) {
  processesStarted();
  sampling::ProcessSampler sampler;
  (void)sampler.sample();
  std::size_t readings = 0;
  for (auto _ : state) {
    auto read = sampler.sample();
    if (!read) state.SkipWithError("sample failed");
    readings = read ? read->size() : 0;
  }
  count(state, readings);
}
BENCHMARK(BM_ProcReadings)->Unit(benchmark::kMicrosecond);

// The reply as the helper sends it: the compact form, JSON where a reading
// cannot take it.
std::string helperReply(const std::vector<core::ProcessReading>& readings) {
  if (auto compact = sampling::encodeCompactSampleReply(readings)) return *std::move(compact);
  return sampling::encodeSampleReply(readings);
}

void BM_ReplyEncoding(benchmark::State& state) {
  processesStarted();
  auto readings = sampling::ProcessSampler().sample();
  if (!readings) return state.SkipWithError("sample failed");
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string reply = helperReply(*readings);
    bytes = reply.size();
    benchmark::DoNotOptimize(reply.data());
  }
  state.counters["replyBytes"] = static_cast<double>(bytes);
  count(state, readings->size());
}
BENCHMARK(BM_ReplyEncoding)->Unit(benchmark::kMicrosecond);

void BM_ReplyDecoding(benchmark::State& state) {
  processesStarted();
  auto readings = sampling::ProcessSampler().sample();
  if (!readings) return state.SkipWithError("sample failed");
  const std::string reply = helperReply(*readings);
  for (auto _ : state) {
    auto decoded = sampling::decodeSampleReply(reply);
    if (!decoded) state.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(decoded);
  }
  count(state, readings->size());
}
BENCHMARK(BM_ReplyDecoding)->Unit(benchmark::kMicrosecond);

// The same in the JSON form, which the app still reads.
void BM_ReplyEncodingJSON(benchmark::State& state) {
  processesStarted();
  auto readings = sampling::ProcessSampler().sample();
  if (!readings) return state.SkipWithError("sample failed");
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string reply = sampling::encodeSampleReply(*readings);
    bytes = reply.size();
    benchmark::DoNotOptimize(reply.data());
  }
  state.counters["replyBytes"] = static_cast<double>(bytes);
  count(state, readings->size());
}
BENCHMARK(BM_ReplyEncodingJSON)->Unit(benchmark::kMicrosecond);

void BM_ReplyDecodingJSON(benchmark::State& state) {
  processesStarted();
  auto readings = sampling::ProcessSampler().sample();
  if (!readings) return state.SkipWithError("sample failed");
  const std::string reply = sampling::encodeSampleReply(*readings);
  for (auto _ : state) {
    auto decoded = sampling::decodeSampleReply(reply);
    if (!decoded) state.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(decoded);
  }
  count(state, readings->size());
}
BENCHMARK(BM_ReplyDecodingJSON)->Unit(benchmark::kMicrosecond);

// One whole helper reading: read, encode in the helper, decode in the app.
template <typename Read>
void wholeReading(benchmark::State& state, Read read) {
  std::size_t readings = 0;
  for (auto _ : state) {
    auto table = read();
    if (!table) return state.SkipWithError("sample failed");
    auto decoded = sampling::decodeSampleReply(helperReply(*table));
    if (!decoded) return state.SkipWithError("decoding failed");
    readings = decoded->size();
  }
  count(state, readings);
}

void BM_WholeReadingIterator(benchmark::State& state) {
  processesStarted();
  auto& source = iteratorSource(state);
  if (!source.readsThroughIterator()) return;
  wholeReading(state, [&] { return source.sample(); });
}
BENCHMARK(BM_WholeReadingIterator)->Unit(benchmark::kMicrosecond);

void BM_WholeReadingProc(benchmark::State& state) {
  processesStarted();
  sampling::ProcessSampler sampler;
  (void)sampler.sample();
  wholeReading(state, [&] { return sampler.sample(); });
}
BENCHMARK(BM_WholeReadingProc)->Unit(benchmark::kMicrosecond);

}  // namespace
