// What children cost, against the kernel's own counters, on this machine's
// /proc: a shell-like parent whose child writes 160 MB and exits, and a
// build-like parent whose short-lived children burn known CPU, a few at a
// time, some too briefly for any pass to meet them. The real process and CPU
// samplers run through the snapshot sampler while they work; each app's
// CPU-seconds and bytes over the run must match what the kernel counted for
// it (the parents' own counters, which take in their children's whole lives
// when they reap them), and the shell must never be charged its child's
// bytes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "Core/Foundation/UniqueFd.h"
#include "Grouping/SnapshotSampler.h"
#include "Sampling/CPUSampler.h"
#include "Sampling/ProcessSampler.h"
#include "SnapshotFakes.h"
#include "Testing/TestFolder.h"

namespace ombrelith::grouping::testing {
namespace reaped_children_live_tests {

constexpr std::size_t chunkBytes = 8u << 20;
constexpr int chunks = 20;
constexpr long chunkPauseNs = 100'000'000;
constexpr long writerBurnNs = 400'000'000;
// The build's children, in ms of CPU each, three at a time: the shortest
// are over before a pass can meet them.
constexpr int burnsMs[] = {30, 60, 900, 120, 1400, 250, 40, 700, 90, 1100, 20, 500};
constexpr int atOnce = 3;

// Everything below runs in forked children of a process with other
// threads: system calls only.
void burn(long ns) {
  timespec start{}, now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
  volatile std::uint64_t spin = 0;
  do {
    for (int i = 0; i < 20'000; ++i) spin = spin + 1;
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  } while ((now.tv_sec - start.tv_sec) * 1'000'000'000L + (now.tv_nsec - start.tv_nsec) < ns);
}

void named(const char* name) { ::prctl(PR_SET_NAME, name, 0, 0, 0); }

// The writer: 20 chunks of 8 MB, a tenth of a second apart, and some CPU.
[[noreturn]] void writer(int output) {
  named("omb-writer");
  void* mapped = ::mmap(nullptr, chunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) ::_exit(1);
  std::memset(mapped, 0x5a, chunkBytes);
  for (int c = 0; c < chunks; ++c) {
    for (std::size_t done = 0; done < chunkBytes;) {
      ssize_t got = ::write(output, static_cast<char*>(mapped) + done, chunkBytes - done);
      if (got <= 0) ::_exit(1);
      done += static_cast<std::size_t>(got);
    }
    burn(writerBurnNs / chunks);
    timespec pause{0, chunkPauseNs};
    ::nanosleep(&pause, nullptr);
  }
  ::_exit(0);
}

// The shell: at its command byte it runs the writer and waits for it, as a
// shell runs a command, then answers one byte and waits for the end of its
// commands.
[[noreturn]] void shell(int commands, int answers, int output) {
  named("omb-shell");
  char command = 0;
  while (::read(commands, &command, 1) == 1) {
    const pid_t child = ::fork();
    if (child == 0) writer(output);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      ::_exit(1);
    if (::write(answers, "k", 1) != 1) ::_exit(1);
  }
  ::_exit(0);
}

// The build: at its command byte it runs its children, three at a time,
// reaping each as it ends, then answers one byte.
[[noreturn]] void build(int commands, int answers) {
  named("omb-make");
  char command = 0;
  while (::read(commands, &command, 1) == 1) {
    int running = 0;
    for (int burnMs : burnsMs) {
      if (running == atOnce) {
        int status = 0;
        if (::waitpid(-1, &status, 0) <= 0) ::_exit(1);
        --running;
      }
      const pid_t child = ::fork();
      if (child == 0) {
        named("omb-cc");
        burn(burnMs * 1'000'000L);
        ::_exit(0);
      }
      if (child < 0) ::_exit(1);
      ++running;
    }
    for (; running > 0; --running) {
      int status = 0;
      if (::waitpid(-1, &status, 0) <= 0) ::_exit(1);
    }
    if (::write(answers, "k", 1) != 1) ::_exit(1);
  }
  ::_exit(0);
}

// A forked worker with its command and answer pipes.
struct Worker {
  pid_t pid = -1;
  core::UniqueFd commands, answers;

  template <class Work>
  explicit Worker(Work work) {
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0) return;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
      ::close(toChild[0]);
      ::close(toChild[1]);
      return;
    }
    pid = ::fork();
    if (pid == 0) {
      ::close(toChild[1]);
      ::close(fromChild[0]);
      work(toChild[0], fromChild[1]);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    commands = core::UniqueFd(toChild[1]);
    answers = core::UniqueFd(fromChild[0]);
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker() {
    commands.reset();  // the end of its commands ends it
    if (pid > 0) ::waitpid(pid, nullptr, 0);
  }
};

// What the kernel counts for a process: its own CPU, its reaped children's,
// and its storage bytes (its reaped children's with them).
struct Kernel {
  double cpu = 0;
  double children = 0;
  double written = 0;
};

std::string wholeFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

Kernel kernelOf(pid_t pid) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/";
  const std::string stat = wholeFile(folder + "stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  std::uint64_t own = 0, children = 0;
  for (int i = 3; i <= 17 && fields >> field; ++i) {
    if (i == 14 || i == 15) own += std::stoull(field);
    if (i == 16 || i == 17) children += std::stoull(field);
  }
  const auto perSecond = static_cast<double>(::sysconf(_SC_CLK_TCK));
  Kernel k{static_cast<double>(own) / perSecond, static_cast<double>(children) / perSecond, 0};
  const std::string io = wholeFile(folder + "io");
  const auto at = io.find("\nwrite_bytes:");
  if (at != std::string::npos) k.written = std::stod(io.substr(at + 13));
  return k;
}

// The workers and their descendants as three apps, found by their parents
// (not their names: another run of this test may be working beside it).
struct WorkerResolver final : core::AppResolver {
  pid_t shell = 0, build = 0;
  std::unordered_map<std::int32_t, core::AppIdentity> out;
  const std::unordered_map<std::int32_t, core::AppIdentity>& resolve(
      const std::vector<core::ProcessReading>& readings) override {
    out.clear();
    std::unordered_map<std::int32_t, std::int32_t> parents;
    for (const auto& r : readings) parents[r.pid] = r.parentPID;
    for (const auto& r : readings) {
      std::int32_t at = r.pid;
      for (int depth = 0; depth < 4 && at > 1 && at != shell && at != build; ++depth)
        at = parents.contains(at) ? parents[at] : 0;
      if (at == build)
        out.emplace(r.pid, appIdentity("test.build", "Build"));
      else if (at == shell)
        out.emplace(r.pid, r.pid == shell ? appIdentity("test.shell", "Shell") : appIdentity("test.writer", "Writer"));
    }
    return out;
  }
};

struct Charged {
  double cpu = 0;  // seconds
  double written = 0;
};

TEST(ReapedChildrenLive, EveryAppIsChargedWhatTheKernelCountedForItAndTheShellNothingOfItsChild) {
  if (!std::filesystem::exists("/proc/self/io")) GTEST_SKIP() << "no per-process I/O counters in /proc here";
  ombrelith::testing::TestFolder folder;
  core::UniqueFd output(::open((folder / "written").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  ASSERT_TRUE(output);
  const int outputFd = output.get();
  Worker sh([&](int commands, int answers) { shell(commands, answers, outputFd); });
  Worker make([](int commands, int answers) { build(commands, answers); });
  ASSERT_GT(sh.pid, 0);
  ASSERT_GT(make.pid, 0);

  Rig rig;
  auto sources = rig.sources();
  sources.processes = std::make_shared<sampling::ProcessSampler>();
  sources.cpu = std::make_shared<sampling::CPUSampler>();
  auto resolver = std::make_shared<WorkerResolver>();
  resolver->shell = sh.pid;
  resolver->build = make.pid;
  sources.resolver = resolver;
  sources.processEnergy = false;
  auto sampler = rig.make(sources, {0s, 0s});
  sampler->setCadence(core::SamplingCadence::visible);
  sampler->setSystemDetail(true);
  // The rig's clocks follow the real ones: start dates are compared with
  // the wall clock, and the rates are spread over the real intervals.
  auto last = std::chrono::steady_clock::now();
  auto tick = [&] {
    const auto at = std::chrono::steady_clock::now();
    rig.time.ticks += std::chrono::duration_cast<Instant::duration>(at - last).count();
    rig.time.wall.set(core::WallClock::system().now());
    last = at;
    return sampler->tick();
  };
  // Both workers named and waiting before the baseline.
  auto nameOf = [](pid_t pid) { return wholeFile("/proc/" + std::to_string(pid) + "/comm"); };
  for (int i = 0; i < 100 && (nameOf(sh.pid) != "omb-shell\n" || nameOf(make.pid) != "omb-make\n"); ++i)
    ::usleep(10'000);
  tick();
  const Kernel shellBefore = kernelOf(sh.pid), makeBefore = kernelOf(make.pid);

  ASSERT_EQ(::write(sh.commands.get(), "w", 1), 1);
  ASSERT_EQ(::write(make.commands.get(), "b", 1), 1);
  std::map<std::string, Charged> apps;
  double shellRowBytes = 0;
  int answered = 0, quietTicks = 0;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  // Ticks about every 0.4 s until both have answered, then every 0.2 s
  // until the workers' apps have been charged nothing more for a dozen
  // ticks: a child's last interval is charged at the pass that finds it
  // gone, and CPU time the machine's figure had no room for at one of the
  // ten passes after it.
  while (quietTicks < 12) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the workers did not finish";
    pollfd answers[] = {{sh.answers.get(), POLLIN, 0}, {make.answers.get(), POLLIN, 0}};
    ::poll(answers, 2, answered == 2 ? 200 : 400);
    for (auto& answer : answers) {
      char byte = 0;
      if ((answer.revents & POLLIN) && ::read(answer.fd, &byte, 1) == 1) ++answered;
      ASSERT_FALSE(answer.revents & (POLLHUP | POLLERR) && !(answer.revents & POLLIN)) << "a worker failed";
    }
    auto snapshot = tick();
    const double seconds = core::toSeconds(snapshot.interval);
    const double cores = static_cast<double>(snapshot.system.cpu.perCorePercent.size());
    double rows = 0, processes = 0;
    bool moved = false;
    for (const auto& app : snapshot.apps) {
      rows += app.cpuPercent;
      if (app.app.id.starts_with("test.") && (app.cpuPercent > 0 || app.diskWriteBPS > 0)) moved = true;
      Charged& charged = apps[app.app.id];
      charged.cpu += app.cpuPercent / 100 * cores * seconds;
      charged.written += app.diskWriteBPS * seconds;
    }
    for (const auto& process : snapshot.processes) {
      processes += process.cpuPercent;
      if (process.pid == sh.pid) shellRowBytes += process.diskWriteBPS * seconds;
    }
    // The processes' own figures, read a little after the machine's, may
    // pass it; what no pass saw never takes the rows above both.
    EXPECT_LE(rows, std::max(snapshot.system.cpu.totalPercent, processes) + 1e-6)
        << "the unseen CPU took the apps above the machine";
    quietTicks = answered == 2 && !moved ? quietTicks + 1 : 0;
  }
  const Kernel shellAfter = kernelOf(sh.pid), makeAfter = kernelOf(make.pid);

  // The kernel's figures: the shell wrote nothing itself, so its bytes are
  // the writer's, and its children's time the writer's CPU.
  const double writerBytes = shellAfter.written - shellBefore.written;
  if (writerBytes < 0.9 * chunks * chunkBytes)
    GTEST_SKIP() << "the file system here does not count written bytes (" << writerBytes << ")";
  const double writerCPU = shellAfter.children - shellBefore.children;
  const double buildCPU = (makeAfter.cpu - makeBefore.cpu) + (makeAfter.children - makeBefore.children);
  double burned = 0;
  for (int ms : burnsMs) burned += ms / 1000.0;
  EXPECT_GE(buildCPU, burned);
  EXPECT_GE(writerCPU, writerBurnNs / 1e9);

  std::printf("writer: %.0f bytes charged, %.0f counted; %.3f s CPU charged, %.3f counted\n",
              apps["test.writer"].written, writerBytes, apps["test.writer"].cpu, writerCPU);
  std::printf("build: %.3f s CPU charged, %.3f counted; shell: %.0f bytes charged (its row %.0f)\n",
              apps["test.build"].cpu, buildCPU, apps["test.shell"].written, shellRowBytes);
  EXPECT_NEAR(apps["test.writer"].written, writerBytes, 0.02 * writerBytes);
  EXPECT_NEAR(apps["test.writer"].cpu, writerCPU, 0.02 * writerCPU);
  EXPECT_NEAR(apps["test.build"].cpu, buildCPU, 0.02 * buildCPU);
  // The shell's own: no bytes, and what little CPU it took.
  EXPECT_LT(apps["test.shell"].written, 0.001 * writerBytes);
  EXPECT_LT(shellRowBytes, 0.001 * writerBytes);
  EXPECT_NEAR(apps["test.shell"].cpu, shellAfter.cpu - shellBefore.cpu, 0.05);
}

}  // namespace reaped_children_live_tests
}  // namespace ombrelith::grouping::testing
