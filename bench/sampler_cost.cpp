// The app's live snapshot sampler at its visible pace (one tick a second)
// over this machine, subscribed to as the app's window subscribes, for a
// fixed time or until SIGTERM/SIGINT. bench/sampler_cost_compare starts it
// beside the other process monitors and reads its CPU time from
// /proc/<pid>/stat; the program itself only prints, at the end, how many
// snapshots arrived, the processes the last one counted and its own CPU time.
//
//   bench_sampler_cost [--system-detail] [--seconds N]
//                      [--helper SOCKET --helper-program PATH]
//
// --system-detail reads the usage of the system's processes at every pass,
// as the app does while the user asks for them. --helper asks the privileged
// helper listening at SOCKET for the processes, as the app does while the
// helper is enabled (PATH is the helper's program, whose owner is checked);
// the helper's own CPU time is the comparison script's to count.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Records/SamplingCadence.h"
#include "Grouping/SnapshotSampler.h"
#include "Sampling/HelperProcessSource.h"
#include "Sampling/ProcessSampler.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

double processCPUSeconds() {
  timespec used{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  bool systemDetail = false;
  long seconds = 0;  // 0: until a signal
  std::optional<std::string> helperSocket, helperProgram;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (argument == "--system-detail") {
      systemDetail = true;
    } else if (argument == "--helper" && i + 1 < argc) {
      helperSocket = argv[++i];
    } else if (argument == "--helper-program" && i + 1 < argc) {
      helperProgram = argv[++i];
    } else if (argument == "--seconds" && i + 1 < argc) {
      seconds = std::strtol(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr, "usage: %s [--system-detail] [--seconds N] [--helper SOCKET --helper-program PATH]\n",
                   argv[0]);
      return 2;
    }
  }
  struct sigaction action {};
  action.sa_handler = requestStop;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);

  std::shared_ptr<ombrelith::core::ProcessSource> source;
  if (helperSocket) {
    ombrelith::sampling::HelperEndpoint endpoint;
    endpoint.socketPath = *helperSocket;
    if (helperProgram) endpoint.helperProgram = *helperProgram;
    auto helper = std::make_shared<ombrelith::sampling::HelperProcessSource>(
        std::make_unique<ombrelith::sampling::ProcessSampler>(), endpoint);
    helper->setEnabled(true);
    source = helper;
  }
  auto sampler = ombrelith::grouping::SnapshotSampler::live(source);
  sampler->setCadence(ombrelith::core::SamplingCadence::visible);
  sampler->setSystemDetail(systemDetail);
  auto stream = sampler->snapshots();

  long snapshots = 0;
  std::int64_t processes = 0;
  timespec started{};
  ::clock_gettime(CLOCK_MONOTONIC, &started);
  while (stopRequested == 0) {
    // Woken by each snapshot, as the app's window is, or after a second
    // without one: a signal ends the run within about a second. Waking more
    // often than the snapshots come would add this loop's own wake-ups to
    // the sampler's cost.
    if (auto snapshot = stream.next(std::chrono::milliseconds(1000))) {
      ++snapshots;
      processes = (*snapshot)->processCount;
    }
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    if (seconds > 0 && now.tv_sec - started.tv_sec >= seconds) break;
  }
  stream.cancel();
  std::printf("snapshots %ld processes %lld cpu_seconds %.3f\n", snapshots, static_cast<long long>(processes),
              processCPUSeconds());
  return 0;
}
