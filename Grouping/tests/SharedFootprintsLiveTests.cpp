// An app of forked sleepers on this machine's /proc: the test writes a 64 MiB
// region, forks eight children that only wait, and samples them through the
// snapshot sampler over the real process reader. The rows of the test program
// and its children (one app, "other:" and the program's name) must sum to
// about the kernel's own proportional figure summed over them, where the sum
// of their RssAnon counts the region nine times.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Foundation/UniqueFd.h"
#include "Grouping/SnapshotSampler.h"
#include "Platform/ProcessFiles.h"
#include "Sampling/ProcessSampler.h"
#include "SnapshotFakes.h"

namespace ombrelith::grouping::testing {
namespace shared_footprints_live_tests {

constexpr std::size_t regionBytes = 64u << 20;
constexpr int sleeperCount = 8;

std::string wholeFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The kernel's figures for one process: Pss_Anon + SwapPss, and RssAnon + VmSwap.
struct KernelFigures {
  std::uint64_t proportional = 0;
  std::uint64_t anonymous = 0;
};

std::optional<KernelFigures> kernelFigures(pid_t pid) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/";
  auto rollup = platform::parseSmapsRollup(wholeFile(folder + "smaps_rollup"));
  auto status = platform::parseProcessStatus(wholeFile(folder + "status"));
  if (!rollup || !status) return std::nullopt;
  return KernelFigures{rollup->footprintBytes(), status->anonymousBytes + status->swapBytes};
}

// Children that wait until their end of the pipe closes, touching nothing.
struct ForkedSleepers {
  std::vector<pid_t> pids;
  core::UniqueFd hold;

  explicit ForkedSleepers(int count) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    core::UniqueFd wait(ends[0]);
    hold = core::UniqueFd(ends[1]);
    for (int i = 0; i < count; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::close(ends[1]);
        char byte = 0;
        while (::read(ends[0], &byte, 1) > 0) {
        }
        ::_exit(0);
      }
      if (pid > 0) pids.push_back(pid);
    }
  }
  ~ForkedSleepers() {
    hold.reset();
    for (pid_t pid : pids) ::waitpid(pid, nullptr, 0);
  }
};

TEST(SharedFootprintsLive, ForkedSleepersShowTheKernelsProportionalFigure) {
  if (!platform::parseSmapsRollup(wholeFile("/proc/self/smaps_rollup")))
    GTEST_SKIP() << "this kernel writes no Pss_Anon in smaps_rollup";
  void* mapped = ::mmap(nullptr, regionBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  std::memset(mapped, 0x5a, regionBytes);  // real pages, shared with every child until written
  ForkedSleepers sleepers(sleeperCount);
  ASSERT_EQ(sleepers.pids.size(), static_cast<std::size_t>(sleeperCount));

  Rig rig;
  auto sources = rig.sources();
  sources.processes = std::make_shared<sampling::ProcessSampler>();
  auto sampler = rig.make(sources, {0s, 0s});
  sampler->setCadence(core::SamplingCadence::visible);
  // The test program's own memory may exceed what one pass reads: a few
  // passes, far enough apart for the allowance to grow back.
  core::Snapshot snapshot;
  for (int i = 0; i < 4; ++i) {
    rig.time.advance(10s);
    snapshot = sampler->tick();
  }

  std::string appName = wholeFile("/proc/self/comm");
  if (!appName.empty() && appName.back() == '\n') appName.pop_back();
  const std::string appID = core::AppIdentity::other(appName).id;
  // The test program and its sleepers; another run of the program (named
  // alike, so counted in the same app) is left out of the comparison.
  std::vector<pid_t> ours = sleepers.pids;
  ours.push_back(::getpid());
  std::uint64_t rows = 0, shown = 0, proportional = 0, anonymous = 0;
  std::size_t found = 0;
  for (const auto& p : snapshot.processes) {
    if (p.app != appID) continue;
    rows += p.footprintBytes;
    if (std::ranges::find(ours, p.pid) == ours.end()) continue;
    auto figures = kernelFigures(p.pid);
    ASSERT_TRUE(figures) << p.pid;
    ++found;
    shown += p.footprintBytes;
    proportional += figures->proportional;
    anonymous += figures->anonymous;
  }
  std::uint64_t appMemory = 0;
  for (const auto& a : snapshot.apps)
    if (a.app.id == appID) appMemory = a.memoryBytes;
  ::munmap(mapped, regionBytes);

  ASSERT_EQ(found, ours.size());
  std::printf(
      "the test program and %d sleepers: shown %.1f MiB, the kernel's Pss_Anon+SwapPss %.1f MiB, "
      "RssAnon+VmSwap %.1f MiB\n",
      sleeperCount, static_cast<double>(shown) / (1 << 20), static_cast<double>(proportional) / (1 << 20),
      static_cast<double>(anonymous) / (1 << 20));
  EXPECT_EQ(appMemory, rows) << "the app holds what its rows hold";
  EXPECT_NEAR(static_cast<double>(shown), static_cast<double>(proportional), 0.03 * static_cast<double>(proportional));
  // RssAnon counts the region in each of the nine processes.
  EXPECT_GT(anonymous, proportional + (sleeperCount - 1) * regionBytes);
}

}  // namespace shared_footprints_live_tests
}  // namespace ombrelith::grouping::testing
