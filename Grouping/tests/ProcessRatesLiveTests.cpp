// The per-process figures of a snapshot against the kernel's own counters,
// on this machine's /proc: a child that burns CPU, holds 200 MB and writes
// 50 MB is sampled over five ticks, and its CPU share, footprint and write
// rate match what the test reads from /proc/<pid> over the same ticks.
//
// The child works only between ticks and waits while a tick reads it, so the
// comparison measures the child's own counters, whatever else the machine is
// doing; the intervals come from the rig's clock.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "Core/Foundation/UniqueFd.h"
#include "Grouping/SnapshotSampler.h"
#include "Sampling/ProcessSampler.h"
#include "SnapshotFakes.h"
#include "Testing/TestFolder.h"

namespace ombrelith::grouping::testing {
namespace process_rates_live_tests {

constexpr std::size_t heldBytes = 200u << 20;
constexpr std::size_t writtenPerStep = 10u << 20;
constexpr long burnPerStepNs = 200'000'000;

// The child's side: at each command byte, burn 200 ms of its own CPU, hold
// the 200 MB (mapped and filled at the first command) and write 10 MB; then
// answer one byte. Only system calls here: the parent has other threads.
[[noreturn]] void childWork(int commands, int answers, int output) {
  char* held = nullptr;
  char command = 0;
  while (::read(commands, &command, 1) == 1) {
    timespec start{}, now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    volatile std::uint64_t spin = 0;
    do {
      for (int i = 0; i < 100'000; ++i) spin = spin + 1;
      ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    } while ((now.tv_sec - start.tv_sec) * 1'000'000'000L + (now.tv_nsec - start.tv_nsec) < burnPerStepNs);

    if (!held) {
      void* mapped = ::mmap(nullptr, heldBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (mapped == MAP_FAILED) ::_exit(1);
      held = static_cast<char*>(mapped);
      std::memset(held, 0x5a, heldBytes);  // real pages, not the shared zero page
    }
    for (std::size_t written = 0; written < writtenPerStep;) {
      ssize_t got = ::write(output, held + written, writtenPerStep - written);
      if (got <= 0) ::_exit(1);
      written += static_cast<std::size_t>(got);
    }
    if (::write(answers, "k", 1) != 1) ::_exit(1);
  }
  ::_exit(0);
}

// What the test reads of the child itself.
struct Counters {
  double cpuSeconds = 0;
  // Pss_Anon + SwapPss: the child is a fork of the test program, counted
  // with it as one app, so the pages they share count half in each.
  std::uint64_t footprintBytes = 0;
  std::uint64_t readBytes = 0;
  std::uint64_t writeBytes = 0;
};

std::string wholeFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::uint64_t fieldAfter(const std::string& text, const std::string& key) {
  auto at = text.find(key);
  return at == std::string::npos ? 0 : std::stoull(text.substr(at + key.size()));
}

Counters countersOf(pid_t pid) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/";
  Counters c;
  std::string stat = wholeFile(folder + "stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  std::uint64_t ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stoull(field);
  c.cpuSeconds = static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  std::string rollup = wholeFile(folder + "smaps_rollup");
  c.footprintBytes = (fieldAfter(rollup, "\nPss_Anon:") + fieldAfter(rollup, "\nSwapPss:")) * 1024;
  std::string io = wholeFile(folder + "io");
  c.readBytes = fieldAfter(io, "\nread_bytes:");
  c.writeBytes = fieldAfter(io, "\nwrite_bytes:");
  return c;
}

TEST(ProcessRatesLive, ChildFiguresMatchItsOwnCountersOverFiveTicks) {
  if (!std::filesystem::exists("/proc/self/io")) GTEST_SKIP() << "no per-process I/O counters in /proc here";
  ombrelith::testing::TestFolder folder;
  core::UniqueFd output(::open((folder / "written").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  ASSERT_TRUE(output);
  int toChild[2], fromChild[2];
  ASSERT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(fromChild, O_CLOEXEC), 0);
  core::UniqueFd commands(toChild[1]), answers(fromChild[0]);
  const pid_t child = ::fork();
  if (child == 0) {
    // The parent's ends closed here too, so the child sees the end of its
    // commands when the parent closes its own.
    ::close(toChild[1]);
    ::close(fromChild[0]);
    childWork(toChild[0], fromChild[1], output.get());
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  ASSERT_GT(child, 0);

  Rig rig;
  auto sources = rig.sources();
  sources.processes = std::make_shared<sampling::ProcessSampler>();
  auto sampler = rig.make(sources, {0s, 0s});
  sampler->setCadence(core::SamplingCadence::visible);
  sampler->setSystemDetail(true);
  sampler->tick();  // the baseline, with the child waiting for its first command
  Counters before = countersOf(child);

  constexpr int ticks = 5;
  double cpu = 0, expectedCPU = 0, footprint = 0, expectedFootprint = 0;
  double written = 0, expectedWritten = 0, read = 0, expectedRead = 0;
  for (int i = 0; i < ticks; ++i) {
    char answer = 0;
    ASSERT_EQ(::write(commands.get(), "w", 1), 1);
    ASSERT_EQ(::read(answers.get(), &answer, 1), 1) << "the child failed at step " << i;
    const Counters now = countersOf(child);
    rig.time.advance(1s);
    auto snapshot = sampler->tick();
    const core::ProcessSample* sample = nullptr;
    for (const auto& p : snapshot.processes)
      if (p.pid == child) sample = &p;
    ASSERT_TRUE(sample) << "tick " << i;
    const double cores = static_cast<double>(snapshot.system.cpu.perCorePercent.size());
    cpu += sample->cpuPercent;
    expectedCPU += (now.cpuSeconds - before.cpuSeconds) / 1.0 / cores * 100;
    footprint += static_cast<double>(sample->footprintBytes);
    expectedFootprint += static_cast<double>(now.footprintBytes);
    written += sample->diskWriteBPS;
    expectedWritten += static_cast<double>(now.writeBytes - before.writeBytes);
    read += sample->diskReadBPS;
    expectedRead += static_cast<double>(now.readBytes - before.readBytes);
    before = now;
  }
  commands.reset();  // the child ends at the end of its commands
  int status = 0;
  ::waitpid(child, &status, 0);

  // The child did what it was asked: 200 ms a second, 200 MB, 10 MB a second.
  EXPECT_GE(expectedCPU / ticks * 4, 19.0);
  EXPECT_GE(expectedFootprint / ticks, 0.95 * heldBytes);
  for (auto [name, got, expected] :
       {std::tuple{"cpu", cpu, expectedCPU}, std::tuple{"memory", footprint, expectedFootprint},
        std::tuple{"write", written, expectedWritten}, std::tuple{"read", read, expectedRead}}) {
    EXPECT_NEAR(got / ticks, expected / ticks, 0.05 * expected / ticks + 1e-9) << name;
  }
}

}  // namespace process_rates_live_tests
}  // namespace ombrelith::grouping::testing
