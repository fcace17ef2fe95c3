// The forked variant's children for bench/sampler_cost_compare: one parent
// writes a region of anonymous memory and forks children that only wait,
// sharing the region (and the parent's other pages) with it, as the workers
// of a forking server do. Their footprints count each shared page in every
// process, and the sampler reads their proportional figures. The children
// end with the parent, which ends at SIGTERM.
//
//   bench_forked_sleepers CHILDREN [REGION_KIB]   (default region 256 KiB)

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CHILDREN [REGION_KIB]\n", argv[0]);
    return 2;
  }
  const long children = std::atol(argv[1]);
  const std::size_t region = static_cast<std::size_t>(argc > 2 ? std::atol(argv[2]) : 256) << 10;
  std::vector<char> pages(region);
  std::memset(pages.data(), 0x5a, region);  // real pages, not the shared zero page

  // SIGTERM is taken by sigwait below, in the parent only.
  sigset_t terminate;
  sigemptyset(&terminate);
  sigaddset(&terminate, SIGTERM);
  sigprocmask(SIG_BLOCK, &terminate, nullptr);
  const pid_t parent = ::getpid();
  std::vector<pid_t> forked;
  for (long i = 0; i < children; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      sigprocmask(SIG_UNBLOCK, &terminate, nullptr);
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(0);
      for (;;) ::pause();
    }
    if (pid > 0) forked.push_back(pid);
  }
  int signal = 0;
  sigwait(&terminate, &signal);
  for (pid_t pid : forked) ::kill(pid, SIGKILL);
  for (pid_t pid : forked) ::waitpid(pid, nullptr, 0);
  return 0;
}
