#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "Core/Foundation/UniqueFd.h"
#include "FakeProc.h"
#include "Sampling/ProcessSampler.h"

namespace ombrelith::sampling {
namespace process_sampler_tests {

using ombrelith::testing::FakeProc;
using ombrelith::testing::FakeProcess;

std::map<std::int32_t, core::ProcessReading> byPID(const std::vector<core::ProcessReading>& readings) {
  std::map<std::int32_t, core::ProcessReading> out;
  for (const auto& r : readings) out[r.pid] = r;
  return out;
}

const double ticksPerSecond = static_cast<double>(::sysconf(_SC_CLK_TCK));

FakeProcess shell() {
  return {.pid = 100, .comm = "bash", .parentPID = 1, .uid = 1000, .userTicks = 150, .systemTicks = 50,
          .startTicks = 2500, .anonymousKB = 3000, .swapKB = 200, .readBytes = 4096, .writeBytes = 8192,
          .exe = "/usr/bin/bash", .cmdline = std::string("-bash\0", 6)};
}

TEST(ProcessSampler, ReadsIdentityAndUsage) {
  FakeProc proc(1'700'000'000);
  proc.add(shell());
  ProcessSampler sampler({.proc = proc.proc()});
  auto readings = sampler.sample();
  ASSERT_TRUE(readings);
  ASSERT_EQ(readings->size(), 1u);
  const auto& r = readings->front();
  EXPECT_EQ(r.pid, 100);
  EXPECT_EQ(r.parentPID, 1);
  EXPECT_EQ(r.uid, 1000u);
  EXPECT_EQ(r.name, "bash");
  EXPECT_EQ(r.executablePath, "/usr/bin/bash");
  EXPECT_DOUBLE_EQ(core::ReferenceClock::toUnixSeconds(r.startTime), 1'700'000'000 + 2500 / ticksPerSecond);
  EXPECT_EQ(r.cpuTime, std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(200 / ticksPerSecond)));
  EXPECT_EQ(r.footprintBytes, 3200u * 1024);
  EXPECT_EQ(r.diskReadBytes, 4096u);
  EXPECT_EQ(r.diskWriteBytes, 8192u);
  EXPECT_EQ(r.energyNJ, 0u);
  EXPECT_EQ(r.wakeups, 0u);
  EXPECT_TRUE(r.isComplete);
}

TEST(ProcessSampler, ProportionalFootprintsComeFromSmapsRollup) {
  FakeProc proc;
  proc.add(shell());
  auto older = shell();
  older.pid = 101;
  proc.add(older);
  std::ofstream(proc.folder(100) / "smaps_rollup")
      << "55d0b8a6f000-7ffe6b5e4000 ---p 00000000 00:00 0    [rollup]\nRss: 9000 kB\nPss: 4100 kB\n"
         "Pss_Anon: 1500 kB\nPss_File: 2600 kB\nAnonymous: 3000 kB\nSwap: 200 kB\nSwapPss: 100 kB\n";
  // A kernel older than Pss_Anon.
  std::ofstream(proc.folder(101) / "smaps_rollup") << "Rss: 9000 kB\nPss: 4100 kB\nSwapPss: 100 kB\n";
  ProcessSampler sampler({.proc = proc.proc()});
  std::vector<std::optional<std::uint64_t>> bytes;
  sampler.proportionalFootprints(std::vector<std::int32_t>{100, 101, 102}, bytes);
  EXPECT_EQ(bytes, (std::vector<std::optional<std::uint64_t>>{1600u * 1024, std::nullopt, std::nullopt}));
}

TEST(ProcessSampler, NamesAndPaths) {
  struct Case {
    const char* what;
    FakeProcess process;
    std::string name;
    std::optional<std::string> path;
  };
  const std::string python("/usr/bin/python3\0/home/u/my-long-script-name.py\0", 47);
  const std::vector<Case> cases = {
      {"a ')' and spaces in the name", {.pid = 201, .comm = "evil) S 1 (x", .exe = "/opt/evil"}, "evil) S 1 (x",
       "/opt/evil"},
      {"a newline in the name", {.pid = 202, .comm = "two\nlines", .exe = "/opt/two"}, "two\nlines", "/opt/two"},
      {"a cut name extended by the executable",
       {.pid = 203, .comm = "gnome-shell-cal", .exe = "/usr/libexec/gnome-shell-calendar-server"},
       "gnome-shell-calendar-server", "/usr/libexec/gnome-shell-calendar-server"},
      {"a cut name that neither the executable nor the first argument extends",
       {.pid = 204, .comm = "my-long-script-", .exe = "/usr/bin/python3.11", .cmdline = python}, "my-long-script-",
       "/usr/bin/python3.11"},
      {"a cut name and path from the first argument when the link is unreadable",
       {.pid = 205, .comm = "very-long-tool-", .cmdline = std::string("/opt/tools/very-long-tool-name\0-v\0", 34)},
       "very-long-tool-name", "/opt/tools/very-long-tool-name"},
      {"a 14-byte name is never cut", {.pid = 206, .comm = "short-name-abc", .exe = "/usr/bin/short-name-abcdef"},
       "short-name-abc", "/usr/bin/short-name-abcdef"},
      {"a cut name without path or arguments", {.pid = 207, .comm = "kworker/u16:3-e", .kernelThread = true},
       "kworker/u16:3-e", std::nullopt},
      {"invalid UTF-8 is repaired", {.pid = 208, .comm = "caf\xE9", .exe = "/opt/cafe"}, "caf\xEF\xBF\xBD",
       "/opt/cafe"},
      {"a replaced executable", {.pid = 209, .comm = "firefox", .exe = "/usr/lib/firefox/firefox (deleted)"},
       "firefox", "/usr/lib/firefox/firefox"},
      {"a relative first argument is no path", {.pid = 210, .comm = "node", .cmdline = std::string("node\0x\0", 7)},
       "node", std::nullopt},
  };
  FakeProc proc;
  for (const auto& c : cases) proc.add(c.process);
  proc.add({.pid = 300, .comm = "defunct", .state = 'Z'});
  ProcessSampler sampler({.proc = proc.proc()});
  auto readings = sampler.sample();
  ASSERT_TRUE(readings);
  auto found = byPID(*readings);
  EXPECT_FALSE(found.contains(300)) << "zombies are skipped";
  for (const auto& c : cases) {
    ASSERT_TRUE(found.contains(c.process.pid)) << c.what;
    EXPECT_EQ(found[c.process.pid].name, c.name) << c.what;
    EXPECT_EQ(found[c.process.pid].executablePath, c.path) << c.what;
  }
  EXPECT_EQ(found[207].footprintBytes, 0u) << "kernel threads have no memory of their own";
}

TEST(ProcessSampler, SkipsUsageOnlyForProcessesSeenBefore) {
  FakeProc proc;
  proc.add(shell());
  ProcessSampler sampler({.proc = proc.proc()});
  ASSERT_TRUE(sampler.sample());

  proc.add({.pid = 101, .comm = "newcomer", .userTicks = 10, .exe = "/usr/bin/newcomer"});
  auto readings = sampler.sampleSkippingUsage({100, 101});
  ASSERT_TRUE(readings);
  auto found = byPID(*readings);
  EXPECT_FALSE(found[100].isComplete);
  EXPECT_EQ(found[100].cpuTime, core::Duration::zero());
  EXPECT_EQ(found[100].footprintBytes, 0u);
  EXPECT_EQ(found[100].diskReadBytes, 0u);
  EXPECT_EQ(found[100].name, "bash") << "identity is filled all the same";
  EXPECT_TRUE(found[101].isComplete) << "first seen: always read in full";
}

TEST(ProcessSampler, AProcessThatHasNotRunKeepsItsFiguresAndIsReadAgainWithinTenPasses) {
  FakeProc proc;
  auto p = shell();
  proc.add(p);
  ProcessSampler sampler({.proc = proc.proc()});
  ASSERT_TRUE(sampler.sample());

  // Memory and storage counters move while the CPU ticks stand still: the
  // figures of the last read stand until the periodic read sees the change.
  p.anonymousKB = 9000;
  p.writeBytes += 1 << 20;
  proc.add(p);
  int passes = 0;
  for (; passes < 10; ++passes) {
    auto readings = sampler.sample();
    ASSERT_TRUE(readings && readings->size() == 1u);
    const auto& r = readings->front();
    ASSERT_TRUE(r.isComplete) << "pass " << passes;
    EXPECT_EQ(r.cpuTime,
              std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(200 / ticksPerSecond)));
    if (r.footprintBytes == 9200u * 1024) {
      EXPECT_EQ(r.diskWriteBytes, 8192u + (1 << 20));
      break;
    }
    EXPECT_EQ(r.footprintBytes, 3200u * 1024) << "pass " << passes;
    EXPECT_EQ(r.diskWriteBytes, 8192u) << "pass " << passes;
  }
  EXPECT_LT(passes, 10) << "the change was not seen within ten passes";

  // Once the process runs, its files are read at the next pass.
  p.userTicks += 1;
  p.anonymousKB = 12000;
  p.readBytes += 4096;
  proc.add(p);
  auto ran = sampler.sample();
  ASSERT_TRUE(ran && ran->size() == 1u);
  EXPECT_EQ(ran->front().footprintBytes, 12200u * 1024);
  EXPECT_EQ(ran->front().diskReadBytes, 8192u);
}

// Reaping a child adds its whole CPU to its parent's children's time and its
// bytes to the parent's io file, without the parent itself running: the pass
// that sees the children's time move reads the parent's files again.
TEST(ProcessSampler, AParentThatReapedAChildIsReadAgainAtOnce) {
  FakeProc proc;
  auto p = shell();
  p.childUserTicks = 40;
  p.childSystemTicks = 10;
  proc.add(p);
  ProcessSampler sampler({.proc = proc.proc()});
  auto first = sampler.sample();
  ASSERT_TRUE(first && first->size() == 1u);
  const auto ticks = [](double count) {
    return std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(count / ticksPerSecond));
  };
  EXPECT_EQ(first->front().childCPUTime, ticks(50));

  p.childUserTicks += 120;
  p.childSystemTicks += 30;
  p.writeBytes += 100 << 20;
  proc.add(p);
  auto reaped = sampler.sample();
  ASSERT_TRUE(reaped && reaped->size() == 1u);
  EXPECT_EQ(reaped->front().cpuTime, ticks(200)) << "it did not run itself";
  EXPECT_EQ(reaped->front().childCPUTime, ticks(200));
  EXPECT_EQ(reaped->front().diskWriteBytes, 8192u + (100u << 20));
}

TEST(ProcessSampler, ResolvesAgainAfterExecOrPidReuse) {
  FakeProc proc;
  auto p = shell();
  proc.add(p);
  ProcessSampler sampler({.proc = proc.proc()});
  ASSERT_TRUE(sampler.sample());

  // Same instance, new link but the same command name: the cached path stays.
  p.exe = "/usr/local/bin/bash";
  proc.add(p);
  EXPECT_EQ(sampler.sample()->front().executablePath, "/usr/bin/bash");

  // The program image replaced (exec): a new command name is resolved again.
  p.comm = "zsh";
  p.exe = "/usr/bin/zsh";
  proc.add(p);
  auto after = sampler.sample()->front();
  EXPECT_EQ(after.name, "zsh");
  EXPECT_EQ(after.executablePath, "/usr/bin/zsh");

  // The pid handed to a new process: a new start, a new identity.
  auto reused = shell();
  reused.startTicks = 9000;
  reused.exe = "/usr/bin/fish";
  reused.comm = "zsh";
  proc.add(reused);
  auto next = sampler.sample()->front();
  EXPECT_EQ(next.executablePath, "/usr/bin/fish");
  EXPECT_DOUBLE_EQ(core::ReferenceClock::toUnixSeconds(next.startTime), 1'700'000'000 + 9000 / ticksPerSecond);
}

TEST(ProcessSampler, AFailedTableIsAnErrorAndDropsTheCaches) {
  FakeProc proc;
  auto p = shell();
  proc.add(p);
  ProcessSampler sampler({.proc = proc.proc()});
  ASSERT_TRUE(sampler.sample());
  p.exe = "/usr/local/bin/bash";
  proc.add(p);

  auto away = proc.root() / "away";
  std::filesystem::rename(proc.proc(), away);
  auto failed = sampler.sample();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), core::SamplingError::sysctl(proc.proc().string(), ENOENT));
  std::filesystem::rename(away, proc.proc());

  auto again = sampler.sample();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->front().executablePath, "/usr/local/bin/bash") << "every process is resolved afresh";
}

// Runs `check` where the kernel refuses files of mode 0: in this process when
// it is not root, else in a child that becomes an unprivileged user (root
// reads everything). Answers what the check reported; empty is success, and
// "skip" means no unprivileged user could be had here.
std::string whereRefused(const std::function<std::string()>& check);

// Runs `check` in a forked child (after `prepare`, which answers false when
// the child cannot be set up) and answers what it reported.
std::string fromChild(const std::function<bool()>& prepare, const std::function<std::string()>& check) {
  int channel[2];
  if (::pipe(channel) != 0) return "no pipe";
  core::UniqueFd reading(channel[0]), writing(channel[1]);
  pid_t child = ::fork();
  if (child == 0) {
    reading.reset();
    std::string report = prepare() ? check() : "skip";
    (void)!::write(writing.get(), report.data(), report.size());
    ::_exit(0);
  }
  writing.reset();
  std::string report;
  char buffer[512];
  for (ssize_t got; (got = ::read(reading.get(), buffer, sizeof buffer)) > 0;) report.append(buffer, got);
  int status = 0;
  ::waitpid(child, &status, 0);
  return report;
}

std::string whereRefused(const std::function<std::string()>& check) {
  if (::geteuid() != 0) return check();
  return fromChild([] { return ::setgid(65534) == 0 && ::setuid(65534) == 0; }, check);
}

TEST(ProcessSampler, RefusedProcessesAreIncompleteAndNotAskedAgain) {
  FakeProc proc;
  auto p = shell();
  p.uid = 0;
  proc.add(p);
  // Everyone may read the tree and replace files in the process's folder,
  // but not read its io file: as the kernel treats another user's process.
  for (auto path : {proc.root(), proc.proc()}) std::filesystem::permissions(path, std::filesystem::perms(0755));
  std::filesystem::permissions(proc.folder(100), std::filesystem::perms(0777));
  std::filesystem::permissions(proc.folder(100) / "io", std::filesystem::perms::none);

  auto report = whereRefused([&]() -> std::string {
    ProcessSampler sampler({.proc = proc.proc()});
    auto first = sampler.sample();
    if (!first) return "skip";  // the temporary folder is closed to other users
    if (first->size() != 1) return "first pass failed";
    if (first->front().isComplete || first->front().cpuTime != core::Duration::zero()) return "first pass complete";
    if (first->front().name != "bash" || first->front().uid != 0) return "identity missing";

    // The file becomes readable, but a refused instance is not asked again...
    auto replacement = proc.folder(100) / "io.new";
    FakeProc::write(replacement, "read_bytes: 1\nwrite_bytes: 2\n");
    std::filesystem::rename(replacement, proc.folder(100) / "io");
    auto second = sampler.sample();
    if (!second || second->front().isComplete) return "asked again";

    // ...while a new process with the same pid is.
    auto reused = shell();
    reused.startTicks = 9999;
    auto stat = proc.folder(100) / "stat.new";
    std::filesystem::rename(proc.folder(100) / "stat", stat);
    proc.writeStat(reused);
    auto third = sampler.sample();
    if (!third || !third->front().isComplete || third->front().diskWriteBytes != 2) return "new instance refused";
    return "";
  });
  if (report == "skip") GTEST_SKIP() << "no unprivileged user can read the fixture here";
  EXPECT_EQ(report, "");
}

TEST(ProcessSampler, FindsThisProcessInTheRealTable) {
  if (!std::filesystem::exists("/proc/self/stat")) GTEST_SKIP() << "no /proc here";
  ProcessSampler sampler;
  auto find = [&]() -> std::optional<core::ProcessReading> {
    auto readings = sampler.sample();
    if (!readings) return std::nullopt;
    for (const auto& r : *readings)
      if (r.pid == ::getpid()) return r;
    return std::nullopt;
  };
  auto before = find();
  ASSERT_TRUE(before);
  EXPECT_EQ(before->executablePath, std::filesystem::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(before->name, "SamplingTests");
  EXPECT_EQ(before->uid, ::geteuid());
  EXPECT_EQ(before->parentPID, ::getppid());
  EXPECT_TRUE(before->isComplete);
  EXPECT_GT(before->footprintBytes, 0u);

  // Burn a little CPU: the counter grows (it counts in clock ticks).
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
  volatile std::uint64_t spin = 0;
  while (std::chrono::steady_clock::now() < until) spin = spin + 1;
  auto after = find();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->startTime, before->startTime);
  EXPECT_GT(after->cpuTime, before->cpuTime);
}

// This process's descriptors open on files of /proc/<pid>/.
int descriptorsOn(pid_t pid) {
  const std::string prefix = "/proc/" + std::to_string(pid) + "/";
  int count = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    auto target = std::filesystem::read_symlink(entry.path(), ec);
    if (!ec && target.string().starts_with(prefix)) ++count;
  }
  return count;
}

const core::ProcessReading* readingOf(const std::vector<core::ProcessReading>& readings, pid_t pid) {
  for (const auto& r : readings)
    if (r.pid == pid) return &r;
  return nullptr;
}

TEST(ProcessSamplerLive, KeptDescriptorsFollowTheirProcessUntilItEnds) {
  if (!std::filesystem::exists("/proc/self/stat")) GTEST_SKIP() << "no /proc here";
  pid_t child = ::fork();
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  ProcessSampler sampler;
  auto first = sampler.sample();
  ASSERT_TRUE(first);
  const auto* seen = readingOf(*first, child);
  ASSERT_TRUE(seen);
  EXPECT_TRUE(seen->isComplete);
  // stat and io; a new process's status (read for its owner) gave the memory.
  EXPECT_GE(descriptorsOn(child), 2);

  // From the second pass: stat and io, and one memory file (statm, or status
  // while swap is in use) once the idle child's memory is read again.
  for (int pass = 0; pass < 2; ++pass) {
    auto again = sampler.sample();
    ASSERT_TRUE(again && readingOf(*again, child));
    EXPECT_TRUE(readingOf(*again, child)->isComplete);
    EXPECT_EQ(readingOf(*again, child)->startTime, seen->startTime);
    EXPECT_GE(descriptorsOn(child), 2);
    EXPECT_LE(descriptorsOn(child), 3);
  }

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  auto after = sampler.sample();
  ASSERT_TRUE(after);
  EXPECT_FALSE(readingOf(*after, child));
  EXPECT_EQ(descriptorsOn(child), 0) << "an ended process's descriptors are let go";
}

TEST(ProcessSamplerLive, ReadsEveryProcessWhenDescriptorsRunShort) {
  if (!std::filesystem::exists("/proc/self/stat")) GTEST_SKIP() << "no /proc here";
  // In a child whose descriptor limit leaves the sampler room for 100 kept
  // descriptors, most of which are then taken: the first opens fail with
  // EMFILE and the pass falls back to reading each file once.
  auto report = fromChild(
      [] {
        rlimit limit{1024 + 100, 1024 + 100};
        return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
      },
      [&]() -> std::string {
        std::vector<int> taken;
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
        for (int i = 0; i < 4 && !taken.empty(); ++i) {
          ::close(taken.back());
          taken.pop_back();
        }
        ProcessSampler sampler;
        std::vector<core::ProcessReading> last;
        for (int pass = 0; pass < 2; ++pass) {
          auto readings = sampler.sample();
          if (!readings) return "pass failed: " + readings.error().describe();
          const auto* own = readingOf(*readings, ::getpid());
          if (!own || !own->isComplete) return "own reading missing or incomplete";
          last = std::move(*readings);
        }
        // Every incomplete reading is one the kernel refuses (pid 1 may be
        // closed even to root in a container).
        for (int fd : taken) ::close(fd);
        for (const auto& r : last) {
          if (r.isComplete) continue;
          core::UniqueFd io(::open(("/proc/" + std::to_string(r.pid) + "/io").c_str(), O_RDONLY | O_CLOEXEC));
          char text[512];
          if (io && ::read(io.get(), text, sizeof text) > 0)
            return "incomplete reading of readable pid " + std::to_string(r.pid);
        }
        return "";
      });
  if (report == "skip") GTEST_SKIP() << "the descriptor limit cannot be set here";
  EXPECT_EQ(report, "");
}

}  // namespace process_sampler_tests
}  // namespace ombrelith::sampling
