#pragma once

// The kernel's task iterator with the task reader program: every process of
// the machine with its parent, credentials, start, CPU time, memory pages and
// storage bytes, in a few read() calls instead of three or four /proc files
// per process.
//
// The program is compiled into the helper (never loaded from a file) and is
// loaded once, relocated against the kernel's BTF; loading needs CAP_BPF and
// CAP_PERFMON (or CAP_SYS_ADMIN). Every read() walks the tasks afresh: a
// process's figures are those of its leader thread plus its other threads
// plus the threads that have ended, as /proc adds them, and its memory pages
// are the kernel's counters with their per-CPU deltas summed.

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OmbrelithHelper/HiddenProcesses.h"

namespace ombrelith::helper {

// One process as the iterator saw it.
struct TaskProcess {
  pid_t pid = 0;
  pid_t parent = 0;
  // Nonzero when the leader thread has exited: a zombie, or a process whose
  // first thread ended before the others (/proc shows both as "Z").
  int exitState = 0;
  std::uint32_t kernelFlags = 0;
  uid_t uid = 0, euid = 0, suid = 0;
  gid_t gid = 0, egid = 0, sgid = 0;
  bool dumpable = false;
  bool hasAddressSpace = false;  // false for kernel threads
  std::uint64_t startBoottimeNs = 0;
  std::uint64_t cpuNs = 0;  // every thread's, alive or ended
  std::uint64_t readBytes = 0;
  std::uint64_t writeBytes = 0;
  std::uint64_t childCpuNs = 0;  // the reaped children's, as /proc's cutime plus cstime
  std::uint64_t filePages = 0, anonymousPages = 0, swapPages = 0, sharedMemoryPages = 0;
  std::string name;  // as the stat line shows it
  std::uint64_t residentPages() const { return filePages + anonymousPages + sharedMemoryPages; }
};

// The program's forms, newest first.
enum class TaskReaderForm {
  // Walks the kernel's list of processes and each one's threads from one
  // run of the program (kernels from 6.7 on): no pid lookup per task.
  walking,
  // Visits every task through the iterator, reading kernel memory with
  // plain loads (kernels from 6.2 on).
  plainLoads,
  // The same through the kernel's copy helpers, which every kernel with the
  // iterator takes.
  copying,
};

struct TaskIteratorOptions {
  // The kernel's BTF: without it the program cannot be relocated.
  std::filesystem::path kernelBTF = "/sys/kernel/btf/vmlinux";
  // Relocate against this file instead of the kernel's own BTF (tests).
  std::optional<std::filesystem::path> relocateAgainst;
  // The first form of the program to try; a kernel that does not take it
  // is read through the next older one (tests read through each).
  TaskReaderForm firstForm = TaskReaderForm::walking;
  // The most processes one run of the walking form writes (0: its table's
  // size); a machine with more is read in several runs (tests set fewer).
  std::uint32_t walkSlots = 0;
};

class TaskIterator {
 public:
  // The loaded program, or why it cannot be used: no BTF, no capability,
  // a load or verifier failure, or a first reading that disagrees with
  // /proc and the processes themselves (see KnownTask).
  static std::expected<std::unique_ptr<TaskIterator>, std::string> load(const TaskIteratorOptions& options = {});
  ~TaskIterator();
  TaskIterator(const TaskIterator&) = delete;
  TaskIterator& operator=(const TaskIterator&) = delete;

  // Every process in pid order, into `processes` (cleared first), and into
  // `tasks`, when given, how many tasks the walk met (threads included).
  // Safe to call from several threads at once.
  std::expected<void, std::string> read(std::vector<TaskProcess>& processes, std::size_t* tasks = nullptr) const;
  // The form that loaded.
  TaskReaderForm form() const;

 private:
  struct Program;
  explicit TaskIterator(std::unique_ptr<Program> program);
  std::expected<void, std::string> readWalk(std::vector<TaskProcess>& processes, std::size_t* tasks) const;
  std::unique_ptr<Program> program_;
};

// A process the first reading is held against, as known from outside the
// iterator: its six ids from its /proc status, whether it is dumpable as the
// process itself says (prctl), and for the helper itself its start from
// /proc's stat line. The helper, one child with ids of its own (six
// different ones where the helper may set them) and one child made
// undumpable: a kernel that lays out its credentials or its dumpability
// otherwise than the program reads them cannot agree on all three, and the
// helper reads /proc instead of hiding processes from their own users.
struct KnownTask {
  pid_t pid = 0;
  ProcessCredentials credentials;
  std::optional<std::uint64_t> startTicks;
};

// Why `reading` disagrees with `known`, or nothing when it agrees on every
// one of them.
std::optional<std::string> firstReadingDisagreement(const std::vector<TaskProcess>& reading,
                                                    const std::vector<KnownTask>& known, std::uint64_t nsPerTick);

// Whether this process may load the program: CAP_BPF and CAP_PERFMON, or
// CAP_SYS_ADMIN, in its effective set.
bool mayLoadTaskIterator();

// Puts (pid, index) pairs in pid order, equal pids in their indexes' order:
// the walking form's table is ordered by it once pids have wrapped.
void sortByPid(std::vector<std::pair<pid_t, std::uint32_t>>& order);

}  // namespace ombrelith::helper
