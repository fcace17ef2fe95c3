#include "TaskReadingCheck.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <utility>

#include "Core/Foundation/Files.h"
#include "FailureText.h"
#include "Platform/ProcessFiles.h"

namespace ombrelith::helper {

namespace {

// Six different ids, none of them root's, so that a field read from the
// wrong place shows as the wrong number. Nobody can inspect a process whose
// real, effective and saved ids differ, root aside.
constexpr ProcessCredentials childIds{61001, 61002, 61003, 61004, 61005, 61006, true, true};

// How long a child may take to say it is ready.
constexpr int readyWithinMs = 5000;

// The dumpability the kernel's ptrace rule lets a process's own user through:
// SUID_DUMP_USER, the value prctl(PR_GET_DUMPABLE) answers for it.
constexpr int dumpableByOwner = 1;

void endChild(pid_t pid) {
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// The child's whole life: takes `ids` where it may (where the helper lacks
// CAP_SETUID and CAP_SETGID it keeps the helper's, which /proc then shows),
// sets its dumpability, tells the parent what prctl says of it, and waits to
// be killed. Only system calls: the parent may have other threads.
[[noreturn]] void runChild(const ProcessCredentials* ids, bool dumpable, int report, pid_t parent) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(0);
  // Nothing of the helper's but the report pipe.
  if (report > 3) ::close_range(3, static_cast<unsigned>(report) - 1, 0);
  ::close_range(static_cast<unsigned>(report) + 1, UINT_MAX, 0);
  if (ids) {
    // The group ids first: once the user ids are no longer root's, the
    // capability to change the groups is gone.
    ::syscall(SYS_setresgid, ids->gid, ids->egid, ids->sgid);
    ::syscall(SYS_setresuid, ids->uid, ids->euid, ids->suid);
  }
  ::prctl(PR_SET_DUMPABLE, dumpable ? 1 : 0, 0, 0, 0);
  const char state = static_cast<char>(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
  if (::write(report, &state, 1) != 1) ::_exit(1);
  for (;;) ::pause();
}

// The status text's six ids.
std::expected<ProcessCredentials, std::string> statusIds(pid_t pid) {
  const auto path = fmt::format("/proc/{}/status", pid);
  auto text = core::readFile(path, 64 * 1024);
  if (!text) return std::unexpected(path + " is unreadable: " + text.error().message());
  auto ids = parseStatusCredentials(*text);
  if (!ids) return std::unexpected(path + " has no Uid and Gid lines");
  return *ids;
}

std::string idsText(const ProcessCredentials& ids) {
  return fmt::format("uid {}/{}/{}, gid {}/{}/{}", ids.uid, ids.euid, ids.suid, ids.gid, ids.egid, ids.sgid);
}

}  // namespace

TaskReadingCheck::TaskReadingCheck(TaskReadingCheck&& other) noexcept
    : children_(std::exchange(other.children_, {})), known_(std::move(other.known_)) {}

TaskReadingCheck::~TaskReadingCheck() {
  for (pid_t pid : children_) endChild(pid);
}

std::expected<TaskReadingCheck, std::string> TaskReadingCheck::start() {
  TaskReadingCheck check;

  KnownTask self{::getpid(), {}, std::nullopt};
  auto ownIds = statusIds(self.pid);
  if (!ownIds) return std::unexpected(ownIds.error());
  self.credentials = *ownIds;
  self.credentials.dumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == dumpableByOwner;
  std::string statText;
  auto folder = platform::ProcessFolder::open("/proc");
  if (!folder) return std::unexpected(std::string("/proc cannot be opened"));
  auto text = folder->read(self.pid, "stat", statText);
  auto stat = text ? platform::parseProcessStat(*text) : std::nullopt;
  if (!stat) return std::unexpected(std::string("this process's /proc stat is unreadable"));
  self.startTicks = stat->startTicks;
  check.known_.push_back(self);

  struct Kind {
    const ProcessCredentials* ids;
    bool dumpable;
  };
  const pid_t parent = ::getpid();
  for (const Kind kind : {Kind{&childIds, true}, Kind{nullptr, false}}) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(failure("pipe2", errno));
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ends[0]);
      runChild(kind.ids, kind.dumpable, ends[1], parent);
    }
    ::close(ends[1]);
    if (pid < 0) {
      const int error = errno;
      ::close(ends[0]);
      return std::unexpected(failure("fork", error));
    }
    check.children_.push_back(pid);
    pollfd ready{ends[0], POLLIN, 0};
    int polled;
    while ((polled = ::poll(&ready, 1, readyWithinMs)) < 0 && errno == EINTR) {
    }
    char state = -1;
    const bool reported = polled == 1 && ::read(ends[0], &state, 1) == 1;
    ::close(ends[0]);
    if (!reported) return std::unexpected(fmt::format("the checking child {} did not report", pid));
    auto ids = statusIds(pid);
    if (!ids) return std::unexpected(ids.error());
    KnownTask known{pid, *ids, std::nullopt};
    known.credentials.dumpable = state == dumpableByOwner;
    check.known_.push_back(known);
  }
  return check;
}

std::optional<std::string> firstReadingDisagreement(const std::vector<TaskProcess>& reading,
                                                    const std::vector<KnownTask>& known, std::uint64_t nsPerTick) {
  for (const auto& task : known) {
    auto found = std::ranges::find(reading, task.pid, &TaskProcess::pid);
    if (found == reading.end() ||
        (task.startTicks && found->startBoottimeNs / std::max<std::uint64_t>(nsPerTick, 1) != *task.startTicks)) {
      // The iterator answers the kernel's global pids: a helper in another
      // pid namespace does not find itself.
      return task.startTicks ? std::string("the task iterator does not see this process as /proc does")
                             : fmt::format("the task iterator does not see pid {}", task.pid);
    }
    const ProcessCredentials read{found->uid,  found->euid, found->suid,     found->gid,
                                  found->egid, found->sgid, found->dumpable, found->hasAddressSpace};
    const auto& expected = task.credentials;
    if (read.uid != expected.uid || read.euid != expected.euid || read.suid != expected.suid ||
        read.gid != expected.gid || read.egid != expected.egid || read.sgid != expected.sgid)
      return fmt::format("the task reader reads pid {}'s ids as {} where /proc says {}", task.pid, idsText(read),
                         idsText(expected));
    if (!read.hasAddressSpace) return fmt::format("the task reader finds no address space for pid {}", task.pid);
    if (read.dumpable != expected.dumpable)
      return fmt::format("the task reader reads pid {} as {} where the process says it is {}", task.pid,
                         read.dumpable ? "dumpable" : "undumpable", expected.dumpable ? "dumpable" : "undumpable");
  }
  return std::nullopt;
}

}  // namespace ombrelith::helper
