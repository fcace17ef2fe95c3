// The app's per-process network counting as it runs in the app: the live
// monitor with its watcher thread, asked for the counts once a second (the
// open window's pace), in a process of its own, for bench/network_other_user
// to measure while another user loads the kernel's socket tables. Prints the
// CPU milliseconds it used per second (user plus system, its watcher and the
// kernel's work for its requests included), and its resident memory at the
// end and at its peak.
//
//   bench_network_watch SECONDS

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "Sampling/ProcessNetworkSampler.h"

namespace {

double cpuSeconds() {
  rusage used{};
  ::getrusage(RUSAGE_SELF, &used);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(used.ru_utime) + seconds(used.ru_stime);
}

long statusKB(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field)) return std::atol(line.c_str() + std::char_traits<char>::length(field));
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  ombrelith::sampling::ProcessNetworkSampler sampler;
  // A warm-up: the first dump and the first walk of the processes.
  (void)sampler.counters();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double before = cpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  std::size_t processes = 0;
  for (int i = 1; i <= seconds; ++i) {
    std::this_thread::sleep_until(start + std::chrono::seconds(i));
    auto counters = sampler.counters();
    processes = counters ? counters->size() : 0;
  }
  const double used = cpuSeconds() - before;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("cpu_ms_per_s %.3f rss_kb %ld peak_rss_kb %ld processes %zu\n", 1000 * used / wall, statusKB("VmRSS:"),
              statusKB("VmHWM:"), processes);
  return 0;
}
