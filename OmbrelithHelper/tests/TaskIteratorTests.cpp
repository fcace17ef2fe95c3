#include <bpf/btf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "OmbrelithHelper/HiddenProcesses.h"
#include "OmbrelithHelper/TaskIterator.h"
#include "OmbrelithHelper/TaskProcessSource.h"
#include "Sampling/ProcessSampler.h"
#include "Testing/TestFolder.h"

extern char** environ;

namespace ombrelith::helper {
namespace task_iterator_tests {

using core::ProcessReading;
using Readings = std::map<pid_t, ProcessReading>;

// Why the iterator cannot be tried here, if it cannot.
std::optional<std::string> unavailable() {
  if (!std::filesystem::exists("/sys/kernel/btf/vmlinux")) return "the kernel has no BTF";
  if (!mayLoadTaskIterator()) return "this test runs without CAP_BPF and CAP_PERFMON";
  return std::nullopt;
}

// A workqueue worker's name ends with the description of the work it ran
// last, which changes from one moment to the next: its worker id stays.
std::string stableName(const std::string& name) {
  if (!name.starts_with("kworker/")) return name;
  auto colon = name.find(':');
  if (colon == std::string::npos) return name;
  return name.substr(0, name.find_first_of("+-", colon));
}

Readings byPid(const std::vector<ProcessReading>& readings) {
  Readings map;
  for (const auto& reading : readings) map[reading.pid] = reading;
  return map;
}

// A child kept until the test ends, then killed by its pid and reaped.
struct Child {
  pid_t pid = -1;
  explicit Child(pid_t p) : pid(p) {}
  Child(Child&& other) noexcept : pid(std::exchange(other.pid, -1)) {}
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// Runs `body` in a forked child, which tells it is ready through a pipe and
// then waits to be killed.
template <typename Body>
Child forked(Body body) {
  int ready[2];
  EXPECT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    body();
    const char one = 1;
    (void)!::write(ready[1], &one, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  (void)!::read(ready[0], &byte, 1);
  ::close(ready[0]);
  return Child(pid);
}

// Spins until the calling thread's own CPU clock has moved by `span`: on a
// loaded machine a wall-clock span may give it far less of a processor.
void burn(std::chrono::microseconds span) {
  auto used = [] {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  };
  const auto until = used() + span;
  volatile std::uint64_t sink = 0;
  while (used() < until) sink = sink + 1;
}

// How far two readings of one process's footprint may lie apart though it
// did not change: the kernel keeps each of its memory counters (anonymous
// pages, swap) as a shared count plus a delta per processor, folded into the
// count only once it passes the counter's batch (32 pages, or twice the
// processors online where that is more), and /proc and the iterator may add
// up different shares of those deltas.
std::uint64_t footprintDrift() {
  const auto processors = static_cast<std::uint64_t>(std::max(1L, ::sysconf(_SC_NPROCESSORS_CONF)));
  const std::uint64_t batch = std::max<std::uint64_t>(32, 2 * processors);
  return 2 * processors * batch * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

bool withinDrift(std::uint64_t a, std::uint64_t b) { return (a > b ? a - b : b - a) <= footprintDrift(); }

// 200 threads that each run a little and write a page to a file, and 20
// more that did the same and ended (their figures stay with the process).
Child manyThreads(const std::filesystem::path& file) {
  return forked([file] {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    auto work = [fd](int i) {
      burn(std::chrono::microseconds(300));
      std::string page(4096, 'x');
      (void)!::pwrite(fd, page.data(), page.size(), static_cast<off_t>(i) * 4096);
    };
    for (int i = 0; i < 20; ++i) std::thread(work, 1000 + i).join();
    std::atomic<int> started{0};
    for (int i = 0; i < 199; ++i)
      std::thread([&, i] {
        work(i);
        ++started;
        for (;;) ::pause();
      }).detach();
    while (started < 199) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::fsync(fd);
  });
}

// A process whose command name holds a space, a newline and ")".
Child oddlyNamed(const testing::TestFolder& folder, const std::string& name) {
  const auto link = folder / name;
  std::filesystem::create_symlink("/bin/sleep", link);
  const std::string program = link.string();
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("1000"), nullptr};
  pid_t pid = -1;
  EXPECT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  // Until exec has happened the child still carries the test's name.
  for (int i = 0; i < 500; ++i) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string line;
    std::getline(comm, line);
    if (line == name.substr(0, name.find('\n'))) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return Child(pid);
}

// A child that has exited and is not reaped until the test ends.
Child zombie() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  siginfo_t info{};
  ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
  return Child(pid);
}

// A process of `uid` and `gid`. Changing ids leaves a process undumpable;
// it is made dumpable again unless `dumpable` is false.
Child ownedBy(uid_t uid, gid_t gid, bool dumpable = true) {
  return forked([=] {
    if (::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) ::_exit(3);
    ::prctl(PR_SET_DUMPABLE, dumpable ? 1 : 0);
  });
}

// The six ids of every process as its /proc status gives them, and its
// dumpability as the kernel itself answers it: the files of a process's
// /proc folder belong to its effective user while that user may inspect it,
// and to root once it may not (the folder itself keeps its first owner). A
// process that changed meanwhile is read again.
void expectKernelCredentials(const TaskIterator& iterator, const std::vector<TaskProcess>& raw, pid_t dumpable,
                             pid_t undumpable) {
  auto disagreement = [](const TaskProcess& process) -> std::optional<std::string> {
    std::ifstream file("/proc/" + std::to_string(process.pid) + "/status");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto ids = parseStatusCredentials(text);
    struct stat owner {};
    if (!ids || ::stat(("/proc/" + std::to_string(process.pid) + "/status").c_str(), &owner) != 0) return std::nullopt;
    if (ids->uid != process.uid || ids->euid != process.euid || ids->suid != process.suid || ids->gid != process.gid ||
        ids->egid != process.egid || ids->sgid != process.sgid)
      return "ids differ from /proc's";
    if (process.hasAddressSpace && process.euid != 0 && process.dumpable != (owner.st_uid == process.euid))
      return std::string(process.dumpable ? "dumpable" : "undumpable") + " where the kernel says otherwise";
    return std::nullopt;
  };
  std::vector<pid_t> differing;
  std::size_t undumpableUsers = 0;
  for (const auto& process : raw) {
    if (disagreement(process)) differing.push_back(process.pid);
    undumpableUsers += process.hasAddressSpace && process.euid != 0 && !process.dumpable;
  }
  std::vector<TaskProcess> again;
  ASSERT_TRUE(iterator.read(again));
  for (pid_t pid : differing) {
    auto process = std::ranges::find(again, pid, &TaskProcess::pid);
    if (process == again.end()) continue;
    auto why = disagreement(*process);
    EXPECT_FALSE(why) << "pid " << pid << " (" << process->name << "): " << why.value_or("");
  }
  auto byPidIn = [&](pid_t pid) { return std::ranges::find(raw, pid, &TaskProcess::pid); };
  ASSERT_TRUE(byPidIn(dumpable) != raw.end() && byPidIn(undumpable) != raw.end());
  EXPECT_TRUE(byPidIn(dumpable)->dumpable);
  EXPECT_FALSE(byPidIn(undumpable)->dumpable);
  EXPECT_EQ(byPidIn(dumpable)->euid, 64123u);
  EXPECT_GE(undumpableUsers, 1u);
}

// Every form of the program reads the same figures: the walk, the plain-load
// visit of each task and the copying one that older kernels take.
class TaskIteratorForms : public ::testing::TestWithParam<TaskReaderForm> {};

TEST_P(TaskIteratorForms, EveryProcessReadsAsProcReadsIt) {
  if (auto why = unavailable()) GTEST_SKIP() << *why;
  testing::TestFolder folder;
  const std::string oddName = "a b\nc)";
  Child threads = manyThreads(folder / "pages");
  Child odd = oddlyNamed(folder, oddName);
  Child dead = zombie();
  Child own = ownedBy(64123, 64123);
  Child undumpable = ownedBy(64123, 64123, false);

  auto iterator = TaskIterator::load({.firstForm = GetParam()});
  ASSERT_TRUE(iterator) << iterator.error();
  // Kernels from 6.7 on take the walk, from 6.2 on the plain loads.
  utsname system{};
  int major = 0, minor = 0;
  const bool known = ::uname(&system) == 0 && std::sscanf(system.release, "%d.%d", &major, &minor) == 2;
  auto atLeast = [&](int wantMajor, int wantMinor) {
    return known && (major > wantMajor || (major == wantMajor && minor >= wantMinor));
  };
  const bool taken = GetParam() == TaskReaderForm::copying ||
                     (GetParam() == TaskReaderForm::plainLoads && atLeast(6, 2)) || atLeast(6, 7);
  if (taken) {
    EXPECT_EQ((*iterator)->form(), GetParam());
  }
  // The iterator itself shows the fixtures and all but a few processes (a
  // kernel may keep one out, which the source then reads through /proc).
  // /proc is listed just before and just after the iterator's reading, so
  // that a process that lived through the reading is told from one that
  // started or ended around it, or whose pid was handed on meanwhile: on a
  // busy machine (a parallel build) dozens of processes start and end in
  // the time the checks below take.
  auto aroundBefore = sampling::ProcessSampler().sample();
  std::vector<TaskProcess> raw;
  ASSERT_TRUE((*iterator)->read(raw));
  auto aroundAfter = sampling::ProcessSampler().sample();
  ASSERT_TRUE(aroundBefore && aroundAfter);
  // In pid order, however the kernel's lists run once pids have wrapped.
  EXPECT_TRUE(std::ranges::is_sorted(raw, {}, &TaskProcess::pid));
  std::set<pid_t> rawPids;
  for (const auto& process : raw) rawPids.insert(process.pid);
  EXPECT_TRUE(rawPids.contains(threads.pid) && rawPids.contains(odd.pid) && rawPids.contains(dead.pid));
  EXPECT_TRUE(rawPids.contains(::getpid()));
  expectKernelCredentials(**iterator, raw, own.pid, undumpable.pid);
  TaskProcessSource source(std::move(*iterator));
  ASSERT_TRUE(source.readsThroughIterator());

  // /proc before and after: a figure that moved meanwhile must lie between
  // (CPU time within 2 clock ticks, /proc rounding down to whole ticks); a
  // footprint that did not move must match within the kernel's counters'
  // own drift.
  auto before = sampling::ProcessSampler().sample();
  auto read = source.sample();
  auto after = sampling::ProcessSampler().sample();
  ASSERT_TRUE(before && read && after);
  const Readings procBefore = byPid(*before), procAfter = byPid(*after), iterated = byPid(*read);
  const auto tick = std::chrono::nanoseconds(1'000'000'000 / ::sysconf(_SC_CLK_TCK));

  std::size_t compared = 0, exactMemory = 0;
  for (const auto& [pid, was] : procBefore) {
    auto later = procAfter.find(pid);
    if (later == procAfter.end() || later->second.startTime != was.startTime) continue;
    const ProcessReading& now = later->second;
    auto found = iterated.find(pid);
    ASSERT_NE(found, iterated.end()) << "pid " << pid << " (" << was.name << ") is missing";
    const ProcessReading& it = found->second;
    SCOPED_TRACE("pid " + std::to_string(pid) + " " + was.name);
    ++compared;
    EXPECT_EQ(it.startTime, was.startTime);
    EXPECT_TRUE(stableName(it.name) == stableName(was.name) || stableName(it.name) == stableName(now.name)) << it.name;
    EXPECT_TRUE(it.executablePath == was.executablePath || it.executablePath == now.executablePath);
    EXPECT_TRUE(it.parentPID == was.parentPID || it.parentPID == now.parentPID);
    EXPECT_TRUE(it.uid == was.uid || it.uid == now.uid);
    // Where /proc refuses the counters (a protected process) so may we.
    if (was.isComplete && now.isComplete) {
      ASSERT_TRUE(it.isComplete);
    }
    if (!it.isComplete || !was.isComplete || !now.isComplete) continue;
    EXPECT_GE(it.cpuTime, was.cpuTime - 2 * tick);
    EXPECT_LE(it.cpuTime, now.cpuTime + 2 * tick);
    EXPECT_GE(it.diskReadBytes, was.diskReadBytes);
    EXPECT_LE(it.diskReadBytes, now.diskReadBytes);
    EXPECT_GE(it.diskWriteBytes, was.diskWriteBytes);
    EXPECT_LE(it.diskWriteBytes, now.diskWriteBytes);
    if (withinDrift(was.footprintBytes, now.footprintBytes)) {
      EXPECT_PRED2(withinDrift, it.footprintBytes, was.footprintBytes);
      ++exactMemory;
    }
  }
  EXPECT_GT(compared, 10u);
  // Only a process that lived through the iterator's reading counts as
  // missed by it.
  std::size_t notIterated = 0;
  std::string missed;
  const Readings livedBefore = byPid(*aroundBefore), livedAfter = byPid(*aroundAfter);
  for (const auto& [pid, was] : livedBefore) {
    auto later = livedAfter.find(pid);
    if (later == livedAfter.end() || later->second.startTime != was.startTime || rawPids.contains(pid)) continue;
    ++notIterated;
    missed += " " + std::to_string(pid) + " (" + was.name + ")";
  }
  EXPECT_LE(notIterated, 3u) << "not iterated:" << missed;
  EXPECT_GT(exactMemory, compared / 2);
  // Nothing the iterator answers is unknown to /proc on either side, but a
  // process that started and ended between the two /proc passes.
  core::Date youngest = procBefore.begin()->second.startTime;
  for (const auto& [pid, was] : procBefore) youngest = std::max(youngest, was.startTime);
  for (const auto& [pid, it] : iterated)
    EXPECT_TRUE(procBefore.contains(pid) || procAfter.contains(pid) || it.startTime >= youngest)
        << "pid " << pid << " " << it.name;

  // The fixtures, idle by now, match (CPU time within 2 ticks, the footprint
  // within the counters' drift).
  ASSERT_TRUE(iterated.contains(threads.pid) && procBefore.contains(threads.pid));
  const auto& many = iterated.at(threads.pid);
  EXPECT_EQ(many.diskWriteBytes, procBefore.at(threads.pid).diskWriteBytes);
  EXPECT_PRED2(withinDrift, many.footprintBytes, procBefore.at(threads.pid).footprintBytes);
  EXPECT_GE(many.cpuTime, std::chrono::milliseconds(219 * 300 / 1000));
  ASSERT_TRUE(iterated.contains(odd.pid));
  EXPECT_EQ(iterated.at(odd.pid).name, oddName);
  EXPECT_EQ(iterated.at(odd.pid).name, procBefore.at(odd.pid).name);
  EXPECT_FALSE(iterated.contains(dead.pid)) << "a zombie is left out, as /proc's reading leaves it out";
  EXPECT_FALSE(procBefore.contains(dead.pid));
}

// A process that reaped a child which burned CPU: the iterator reads its
// reaped children's time as /proc's cutime and cstime give it (within two
// clock ticks, /proc rounding each down), and so does the source.
TEST_P(TaskIteratorForms, ReapedChildrensTimeReadsAsProcReadsIt) {
  if (auto why = unavailable()) GTEST_SKIP() << *why;
  Child parent = forked([] {
    const pid_t child = ::fork();
    if (child == 0) {
      burn(std::chrono::milliseconds(150));
      ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
  });
  auto iterator = TaskIterator::load({.firstForm = GetParam()});
  ASSERT_TRUE(iterator) << iterator.error();
  std::vector<TaskProcess> raw;
  ASSERT_TRUE((*iterator)->read(raw));
  auto process = std::ranges::find(raw, parent.pid, &TaskProcess::pid);
  ASSERT_NE(process, raw.end());
  TaskProcessSource source(std::move(*iterator));
  auto read = source.sample();
  auto proc = sampling::ProcessSampler().sample();
  ASSERT_TRUE(read && proc);
  const Readings iterated = byPid(*read), procReadings = byPid(*proc);
  ASSERT_TRUE(iterated.contains(parent.pid) && procReadings.contains(parent.pid));

  const auto tick = std::chrono::nanoseconds(1'000'000'000 / ::sysconf(_SC_CLK_TCK));
  const auto fromProc = procReadings.at(parent.pid).childCPUTime;
  const auto fromIterator = std::chrono::nanoseconds(process->childCpuNs);
  EXPECT_GE(fromIterator, std::chrono::milliseconds(100));
  EXPECT_GE(fromIterator, fromProc);
  EXPECT_LE(fromIterator, fromProc + 2 * tick);
  EXPECT_EQ(iterated.at(parent.pid).childCPUTime, fromIterator);
  EXPECT_EQ(procReadings.at(parent.pid).cpuTime <= std::chrono::milliseconds(50), true) << "the parent itself idled";
}

INSTANTIATE_TEST_SUITE_P(TaskIteratorAgreement, TaskIteratorForms,
                         ::testing::Values(TaskReaderForm::walking, TaskReaderForm::plainLoads,
                                           TaskReaderForm::copying),
                         [](const ::testing::TestParamInfo<TaskReaderForm>& form) {
                           switch (form.param) {
                             case TaskReaderForm::walking:
                               return "Walking";
                             case TaskReaderForm::plainLoads:
                               return "PlainLoads";
                             case TaskReaderForm::copying:
                               break;
                           }
                           return "Copying";
                         });

// What the iterator does not show is read through /proc at every pass, also
// at the passes that do not list /proc, and the readings stay in pid order.
TEST(TaskIteratorAgreement, WhatTheIteratorMissesIsReadAtEveryPass) {
  if (auto why = unavailable()) GTEST_SKIP() << *why;
  auto iterator = TaskIterator::load();
  ASSERT_TRUE(iterator) << iterator.error();
  std::vector<TaskProcess> raw;
  ASSERT_TRUE((*iterator)->read(raw));
  // In pid order, however the kernel's lists run once pids have wrapped.
  EXPECT_TRUE(std::ranges::is_sorted(raw, {}, &TaskProcess::pid));
  std::set<pid_t> rawPids;
  for (const auto& process : raw) rawPids.insert(process.pid);
  auto listed = sampling::ProcessSampler().sample();
  ASSERT_TRUE(listed);
  std::vector<pid_t> missed;
  for (const auto& reading : *listed)
    if (!rawPids.contains(reading.pid)) missed.push_back(reading.pid);

  TaskProcessSource source(std::move(*iterator));
  for (int pass = 0; pass < 23; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    auto read = source.sample();
    ASSERT_TRUE(read);
    EXPECT_TRUE(std::ranges::is_sorted(*read, {}, &ProcessReading::pid));
    const Readings readings = byPid(*read);
    EXPECT_TRUE(readings.contains(::getpid()));
    for (pid_t pid : missed)
      if (::kill(pid, 0) == 0 || errno == EPERM) {
        EXPECT_TRUE(readings.contains(pid)) << "pid " << pid;
      }
  }
}

// A machine with more processes than one run of the walk writes is read in
// pieces, each a run of its own, and loads as one that fits: the same
// processes as a walk that holds them all, each once, in pid order, with
// their threads. The table here holds 16 processes; the machine has many more.
TEST(TaskIteratorAgreement, AMachineLargerThanTheWalksTableIsReadInPieces) {
  if (auto why = unavailable()) GTEST_SKIP() << *why;
  auto whole = TaskIterator::load();
  ASSERT_TRUE(whole) << whole.error();
  if ((*whole)->form() != TaskReaderForm::walking) GTEST_SKIP() << "this kernel takes no walk (before 6.7)";
  auto pieces = TaskIterator::load({.walkSlots = 16});
  ASSERT_TRUE(pieces) << pieces.error();
  ASSERT_EQ((*pieces)->form(), TaskReaderForm::walking);
  testing::TestFolder folder;
  Child threads = manyThreads(folder / "pages");

  std::vector<TaskProcess> before, inPieces, after;
  std::size_t tasks = 0;
  ASSERT_TRUE((*whole)->read(before));
  ASSERT_TRUE((*pieces)->read(inPieces, &tasks));
  ASSERT_TRUE((*whole)->read(after));
  ASSERT_GT(before.size(), 64u) << "too few processes here to need pieces";
  EXPECT_TRUE(std::ranges::is_sorted(inPieces, {}, &TaskProcess::pid));
  EXPECT_EQ(std::ranges::adjacent_find(inPieces, {}, &TaskProcess::pid), inPieces.end()) << "a process read twice";
  // Every process that stood through the three readings is there.
  std::set<pid_t> read;
  for (const auto& process : inPieces) read.insert(process.pid);
  std::set<pid_t> afterPids;
  for (const auto& process : after) afterPids.insert(process.pid);
  for (const auto& process : before) {
    if (afterPids.contains(process.pid)) {
      EXPECT_TRUE(read.contains(process.pid)) << "pid " << process.pid;
    }
  }
  EXPECT_GE(tasks, inPieces.size() + 199) << "the threads count with their processes";
  // A process's threads are summed into it within its piece: the 219 ended
  // or sleeping threads' time stands as the whole walk reads it.
  auto many = std::ranges::find(inPieces, threads.pid, &TaskProcess::pid);
  auto manyWhole = std::ranges::find(after, threads.pid, &TaskProcess::pid);
  ASSERT_NE(many, inPieces.end());
  ASSERT_NE(manyWhole, after.end());
  EXPECT_GE(many->cpuNs, 219u * 300'000u);
  EXPECT_LE(many->cpuNs, manyWhole->cpuNs);
}

// A capability set lowered for the rest of this (child) process.
bool dropLoadCapabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  for (int capability : {CAP_SYS_ADMIN, CAP_BPF, CAP_PERFMON}) {
    data[capability / 32].effective &= ~(1u << (capability % 32));
    data[capability / 32].permitted &= ~(1u << (capability % 32));
  }
  return ::syscall(SYS_capset, &header, data) == 0;
}

// Whatever keeps the iterator from loading, the source reads /proc and finds
// this very process there.
void expectProcAnswers(std::expected<std::unique_ptr<TaskIterator>, std::string> iterator, const std::string& reason) {
  ASSERT_FALSE(iterator);
  EXPECT_NE(iterator.error().find(reason), std::string::npos) << iterator.error();
  TaskProcessSource source(std::move(iterator));
  EXPECT_FALSE(source.readsThroughIterator());
  EXPECT_NE(source.fallbackReason().find(reason), std::string::npos);
  auto readings = source.sample();
  ASSERT_TRUE(readings);
  const auto self = byPid(*readings);
  ASSERT_TRUE(self.contains(::getpid()));
  EXPECT_TRUE(self.at(::getpid()).isComplete);
}

TEST(TaskIteratorFallback, NoBTFLoadFailureAndNoCapabilityReadProc) {
  if (auto why = unavailable()) GTEST_SKIP() << *why;
  testing::TestFolder folder;
  {
    SCOPED_TRACE("no BTF");
    expectProcAnswers(TaskIterator::load({.kernelBTF = folder / "no-vmlinux"}), "no BTF");
  }
  {
    SCOPED_TRACE("a load failure");
    const auto garbage = folder.write("vmlinux", "not BTF at all");
    expectProcAnswers(TaskIterator::load({.relocateAgainst = garbage}), "task reader");
  }
  {
    SCOPED_TRACE("no capability");
    // Capabilities once dropped stay dropped: in a child of its own.
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (!dropLoadCapabilities()) ::_exit(2);
      expectProcAnswers(TaskIterator::load(), "CAP_BPF");
      ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's expectations failed (see above), or capset did (2)";
  }
}

// The first reading is held against the helper and its two checking
// children: any id, the start, dumpability or a missing process is named.
TEST(TaskIteratorFirstReading, EveryDisagreementIsNamed) {
  const ProcessCredentials ids{61001, 61002, 61003, 61004, 61005, 61006, true, true};
  auto process = [](pid_t pid, const ProcessCredentials& c, std::uint64_t startNs) {
    TaskProcess p;
    p.pid = pid;
    p.uid = c.uid, p.euid = c.euid, p.suid = c.suid, p.gid = c.gid, p.egid = c.egid, p.sgid = c.sgid;
    p.dumpable = c.dumpable;
    p.hasAddressSpace = c.hasAddressSpace;
    p.startBoottimeNs = startNs;
    return p;
  };
  ProcessCredentials undumpable = ids;
  undumpable.dumpable = false;
  const std::vector<KnownTask> known{{10, {}, 42}, {11, ids, std::nullopt}, {12, undumpable, std::nullopt}};
  const std::vector<TaskProcess> agreeing{process(10, {}, 4'200'000'000), process(11, ids, 7),
                                          process(12, undumpable, 8)};
  EXPECT_EQ(firstReadingDisagreement(agreeing, known, 100'000'000), std::nullopt);

  struct Case {
    const char* what;
    std::size_t index;
    void (*change)(TaskProcess&);
    const char* named;
  } cases[] = {
      {"another start", 0, [](TaskProcess& p) { p.startBoottimeNs += 100'000'000; }, "does not see this process"},
      {"real and saved uid swapped", 1, [](TaskProcess& p) { std::swap(p.uid, p.suid); },
       "ids as uid 61003/61002/61001"},
      {"effective gid", 1, [](TaskProcess& p) { p.egid = 0; }, "gid 61004/0/61006"},
      {"dumpability lost", 1, [](TaskProcess& p) { p.dumpable = false; }, "pid 11 as undumpable"},
      {"dumpability invented", 2, [](TaskProcess& p) { p.dumpable = true; }, "pid 12 as dumpable"},
      {"no address space", 2, [](TaskProcess& p) { p.hasAddressSpace = false; }, "no address space for pid 12"},
      {"missing", 2, [](TaskProcess& p) { p.pid = 13; }, "does not see pid 12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto reading = agreeing;
    c.change(reading[c.index]);
    auto why = firstReadingDisagreement(reading, known, 100'000'000);
    ASSERT_TRUE(why);
    EXPECT_NE(why->find(c.named), std::string::npos) << *why;
  }
}

bool hasEffectiveCapability(int capability) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  return ::syscall(SYS_capget, &header, data) == 0 && (data[capability / 32].effective & (1u << (capability % 32)));
}

// The running kernel's BTF with `change` made to it, written to `file`: a
// kernel that lays its types out otherwise, as the program sees it.
bool writeAlteredBTF(const std::filesystem::path& file, const std::function<bool(btf*)>& change) {
  btf* types = btf__parse("/sys/kernel/btf/vmlinux", nullptr);
  if (!types) return false;
  // A string added makes the types writable; the raw data is built afresh.
  bool done = btf__add_str(types, "ombrelith_renamed") > 0 && change(types);
  __u32 size = 0;
  const void* raw = done ? btf__raw_data(types, &size) : nullptr;
  if (raw) {
    std::ofstream out(file, std::ios::binary);
    out.write(static_cast<const char*>(raw), size);
    done = out.good();
  }
  btf__free(types);
  return raw && done;
}

// The member of struct `type` named `name`, or none.
btf_member* member(btf* types, const char* type, const char* name) {
  const int id = btf__find_by_name_kind(types, type, BTF_KIND_STRUCT);
  if (id <= 0) return nullptr;
  const btf_type* found = btf__type_by_id(types, id);
  btf_member* members = btf_members(found);
  for (int i = 0; i < btf_vlen(found); ++i)
    if (std::string_view(btf__name_by_offset(types, members[i].name_off)) == name) return &members[i];
  return nullptr;
}

// A kernel whose credentials or dumpability lie elsewhere than the program
// reads them fails the first reading, and the helper reads /proc, saying why.
TEST(TaskIteratorFallback, AKernelLaidOutOtherwiseIsReadThroughProc) {
  if (auto why = unavailable()) GTEST_SKIP() << *why;
  testing::TestFolder folder;
  {
    SCOPED_TRACE("real and saved uids swapped");
    if (!hasEffectiveCapability(CAP_SETUID) || !hasEffectiveCapability(CAP_SETGID)) {
      ADD_FAILURE() << "this test needs CAP_SETUID and CAP_SETGID beside CAP_BPF";
    } else {
      const auto swapped = folder / "swapped-ids";
      ASSERT_TRUE(writeAlteredBTF(swapped, [](btf* types) {
        btf_member* uid = member(types, "cred", "uid");
        btf_member* suid = member(types, "cred", "suid");
        if (!uid || !suid) return false;
        std::swap(uid->name_off, suid->name_off);
        return true;
      }));
      expectProcAnswers(TaskIterator::load({.relocateAgainst = swapped}), "ids as uid");
    }
  }
  {
    SCOPED_TRACE("dumpability not where the kernel keeps it");
    // Kernels that keep it in the address space's flags cannot be shown
    // without it: there the older layout is the running one.
    btf* running = btf__parse("/sys/kernel/btf/vmlinux", nullptr);
    ASSERT_TRUE(running);
    const bool besideTask = member(running, "task_struct", "exec_state") != nullptr;
    btf__free(running);
    if (besideTask) {
      const auto hidden = folder / "no-exec-state";
      ASSERT_TRUE(writeAlteredBTF(hidden, [](btf* types) {
        btf_member* state = member(types, "task_struct", "exec_state");
        const int renamed = btf__find_str(types, "ombrelith_renamed");
        if (!state || renamed <= 0) return false;
        state->name_off = static_cast<__u32>(renamed);
        return true;
      }));
      expectProcAnswers(TaskIterator::load({.relocateAgainst = hidden}), "dumpable");
    }
  }
}

TEST(TaskIteratorHiding, AClientSeesWhatHidepidLetsItSee) {
  if (auto why = unavailable()) GTEST_SKIP() << *why;
  constexpr uid_t user = 64123;
  constexpr gid_t group = 64123;
  Child own = ownedBy(user, group);
  Child otherGroup = ownedBy(user, 0);
  Child undumpable = ownedBy(user, group, false);
  const ProcessViewer viewer{user, group, {}};
  const ProcMountRule invisible{HidePid::invisible, std::nullopt};

  auto iterator = TaskIterator::load();
  ASSERT_TRUE(iterator) << iterator.error();
  TaskProcessSource throughIterator(std::move(iterator), invisible);
  TaskProcessSource throughProc(std::unexpected(std::string("compared")), invisible);
  for (auto* source : {&throughIterator, &throughProc}) {
    SCOPED_TRACE(source->readsThroughIterator() ? "iterator" : "/proc");
    auto seen = source->sampleFor(viewer);
    ASSERT_TRUE(seen);
    const auto visible = byPid(*seen);
    EXPECT_TRUE(visible.contains(own.pid));
    EXPECT_FALSE(visible.contains(otherGroup.pid));
    EXPECT_FALSE(visible.contains(::getpid()));
    // Whether a process is dumpable only the iterator can tell.
    if (source->readsThroughIterator()) {
      EXPECT_FALSE(visible.contains(undumpable.pid));
    }
    // Root, and a member of the mount's group, see everything.
    auto all = source->sampleFor(ProcessViewer{});
    ASSERT_TRUE(all);
    EXPECT_TRUE(byPid(*all).contains(otherGroup.pid));
    TaskProcessSource grouped(std::unexpected(std::string("compared")), {HidePid::invisible, gid_t{4242}});
    auto member = grouped.sampleFor({user, group, {4242}});
    ASSERT_TRUE(member);
    EXPECT_TRUE(byPid(*member).contains(otherGroup.pid));
  }
  // With noaccess the others' processes are listed with their pid and
  // owner alone, as /proc lists them.
  auto iterating = TaskIterator::load();
  ASSERT_TRUE(iterating) << iterating.error();
  TaskProcessSource noAccessIterator(std::move(iterating), {HidePid::noAccess, std::nullopt});
  TaskProcessSource noAccessProc(std::unexpected(std::string("compared")), {HidePid::noAccess, std::nullopt});
  for (auto* source : {&noAccessIterator, &noAccessProc}) {
    SCOPED_TRACE(source->readsThroughIterator() ? "iterator, noaccess" : "/proc, noaccess");
    auto seen = source->sampleFor(viewer);
    ASSERT_TRUE(seen);
    const auto listed = byPid(*seen);
    ASSERT_TRUE(listed.contains(own.pid));
    EXPECT_FALSE(listed.at(own.pid).name.empty());
    ASSERT_TRUE(listed.contains(otherGroup.pid));
    EXPECT_EQ(listed.at(otherGroup.pid), (core::ProcessReading{.pid = otherGroup.pid, .uid = user}));
    ASSERT_TRUE(listed.contains(::getpid()));
    EXPECT_TRUE(listed.at(::getpid()).name.empty());
  }
}

// The table's order where pids wrapped: the same as a sort of the pairs,
// across both 11-bit digits, up to the kernel's highest pid, with a pid met
// twice keeping its indexes' order.
TEST(TaskIteratorOrder, PidsPutInOrderAsASortWould) {
  using Order = std::vector<std::pair<pid_t, std::uint32_t>>;
  std::vector<Order> cases{
      {},
      {{7, 0}},
      {{30000, 0}, {31000, 1}, {2, 2}, {3, 3}, {29999, 4}},
      {{4194303, 0}, {2048, 1}, {2047, 2}, {1, 3}, {4194302, 4}, {2049, 5}},
      {{500, 0}, {12, 1}, {500, 2}, {12, 3}},
  };
  Order many;
  std::uint32_t seed = 1;
  for (std::uint32_t i = 0; i < 5000; ++i) {
    seed = seed * 1103515245u + 12345u;
    many.emplace_back(static_cast<pid_t>((seed >> 8) % 4194304), i);
  }
  cases.push_back(many);
  for (const auto& unsorted : cases) {
    Order expected = unsorted, sorted = unsorted;
    std::ranges::sort(expected);
    sortByPid(sorted);
    EXPECT_EQ(sorted, expected) << unsorted.size() << " pairs";
  }
}

TEST(HiddenProcessRules, ProcMountOptions) {
  struct Case {
    const char* mounts;
    ProcMountRule rule;
  } cases[] = {
      {"proc /proc proc rw,nosuid,nodev,noexec,relatime 0 0\n", {}},
      {"proc /proc proc rw,relatime,hidepid=invisible,gid=1001 0 0\n", {HidePid::invisible, gid_t{1001}}},
      {"proc /proc proc rw,hidepid=2 0 0\n", {HidePid::invisible, std::nullopt}},
      {"proc /proc proc rw,hidepid=ptraceable 0 0\n", {HidePid::ptraceable, std::nullopt}},
      {"proc /proc proc rw,hidepid=noaccess 0 0\n", {HidePid::noAccess, std::nullopt}},
      // Another mount point, or another file system at /proc, says nothing.
      {"proc /srv/proc proc rw,hidepid=2 0 0\ntmpfs /proc tmpfs rw,hidepid=2 0 0\n", {}},
      // A later mount hides an earlier one.
      {"proc /proc proc rw,hidepid=2 0 0\nproc /proc proc rw 0 0\n", {}},
      {"proc /proc proc rw,hidepid=bogus,gid=x 0 0\n", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseProcMountRule(c.mounts), c.rule) << c.mounts;
}

TEST(HiddenProcessRules, WhoSeesWhat) {
  const ProcMountRule hidden{HidePid::invisible, gid_t{50}};
  const ProcessViewer viewer{1000, 1000, {27}};
  const ProcessCredentials own{1000, 1000, 1000, 1000, 1000, 1000, true, true};
  auto with = [&](auto change) {
    ProcessCredentials c = own;
    change(c);
    return c;
  };
  EXPECT_TRUE(mayView({}, viewer, with([](auto& c) { c.uid = 0; })));
  EXPECT_TRUE(mayView(hidden, viewer, own));
  EXPECT_TRUE(mayView(hidden, {}, with([](auto& c) { c.uid = 0; })));
  EXPECT_TRUE(mayView(hidden, {1000, 1000, {50}}, with([](auto& c) { c.euid = 0; })));
  EXPECT_FALSE(mayView(hidden, viewer, with([](auto& c) { c.suid = 0; })));
  EXPECT_FALSE(mayView(hidden, viewer, with([](auto& c) { c.sgid = 27; })));
  EXPECT_FALSE(mayView(hidden, viewer, with([](auto& c) { c.dumpable = false; })));
  // Without an address space there is nothing to dump.
  EXPECT_TRUE(mayView(hidden, viewer, with([](auto& c) {
                        c.dumpable = false;
                        c.hasAddressSpace = false;
                      })));

  // What is told of a process the viewer may not inspect: nothing, or with
  // noaccess its pid; the mount's group counts for every mode but ptraceable.
  const auto theirs = with([](auto& c) { c.uid = c.euid = c.suid = 1001; });
  const ProcessViewer member{1000, 1000, {50}};
  struct Case {
    HidePid mode;
    ProcessViewer viewer;
    ProcessVisibility seen;
  } cases[] = {
      {HidePid::noAccess, viewer, ProcessVisibility::pidOnly},  {HidePid::noAccess, member, ProcessVisibility::whole},
      {HidePid::invisible, viewer, ProcessVisibility::hidden},  {HidePid::invisible, member, ProcessVisibility::whole},
      {HidePid::ptraceable, member, ProcessVisibility::hidden}, {HidePid::off, viewer, ProcessVisibility::whole},
  };
  for (const auto& c : cases)
    EXPECT_EQ(visibility({c.mode, gid_t{50}}, c.viewer, theirs), c.seen)
        << static_cast<int>(c.mode) << " " << c.viewer.groups.size();
  EXPECT_EQ(visibility({HidePid::noAccess, std::nullopt}, viewer, own), ProcessVisibility::whole);
}

TEST(HiddenProcessRules, AConnectionsViewerIsItsPeersIds) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  auto viewer = connectionViewer(pair[0]);
  ::close(pair[0]);
  ::close(pair[1]);
  ASSERT_TRUE(viewer) << viewer.error();
  EXPECT_EQ(viewer->uid, ::geteuid());
  EXPECT_EQ(viewer->gid, ::getegid());
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  groups.resize(static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
  std::ranges::sort(groups);
  auto peerGroups = viewer->groups;
  std::ranges::sort(peerGroups);
  EXPECT_EQ(peerGroups, groups);
}

TEST(HiddenProcessRules, StatusCredentials) {
  auto read = parseStatusCredentials("Name:\tx\nUid:\t1000\t1001\t1002\t1003\nGid:\t20\t21\t22\t23\n");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->uid, 1000u);
  EXPECT_EQ(read->euid, 1001u);
  EXPECT_EQ(read->suid, 1002u);
  EXPECT_EQ(read->gid, 20u);
  EXPECT_EQ(read->egid, 21u);
  EXPECT_EQ(read->sgid, 22u);
  EXPECT_FALSE(parseStatusCredentials("Uid:\t1000\t1000\t1000\t1000\n"));
  EXPECT_FALSE(parseStatusCredentials("Uid:\t1000\tx\t1000\t1000\nGid:\t1\t1\t1\t1\n"));
  EXPECT_FALSE(parseStatusCredentials("Uid:\t1000\nGid:\t1\t1\t1\t1\n"));
}

}  // namespace task_iterator_tests
}  // namespace ombrelith::helper
