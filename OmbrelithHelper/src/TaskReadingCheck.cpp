#include "TaskReadingCheck.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>
#include <optional>
#include <utility>

#include "Core/Foundation/Clock.h"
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
constexpr auto readyWithin = std::chrono::seconds(5);
// How long a child lives at most when the helper never closes its link; far
// longer than a check takes.
constexpr int childLivesMs = 60'000;
// How long the check waits for its children to end once it closed their
// links, and then once more after a kill where the helper may send one.
constexpr auto endWithin = std::chrono::seconds(3);
constexpr auto killedWithin = std::chrono::seconds(1);

// The dumpability the kernel's ptrace rule lets a process's own user through:
// SUID_DUMP_USER, the value prctl(PR_GET_DUMPABLE) answers for it.
constexpr int dumpableByOwner = 1;

// Whether `fd` became readable (or hung up) before `deadline`.
bool readableBefore(int fd, core::ContinuousClock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - core::ContinuousClock::now());
    if (left.count() <= 0) return false;
    pollfd ready{fd, POLLIN, 0};
    const int n = ::poll(&ready, 1, static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX)));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// The child's whole life: takes `ids` where it may (where the helper lacks
// CAP_SETUID and CAP_SETGID it keeps the helper's, which /proc then shows),
// sets its dumpability, tells the parent what prctl says of it, and ends
// itself when the parent closes its end of `link` (or dies), or once its
// time is up. Only system calls: the parent may have other threads.
[[noreturn]] void runChild(const ProcessCredentials* ids, bool dumpable, int link, pid_t parent) {
  // Nothing of the helper's but the link: an end of another child's link
  // kept here would keep that child alive.
  if (link > 3) ::close_range(3, static_cast<unsigned>(link) - 1, 0);
  ::close_range(static_cast<unsigned>(link) + 1, UINT_MAX, 0);
  if (ids) {
    // The group ids first: once the user ids are no longer root's, the
    // capability to change the groups is gone.
    ::syscall(SYS_setresgid, ids->gid, ids->egid, ids->sgid);
    ::syscall(SYS_setresuid, ids->uid, ids->euid, ids->suid);
  }
  // After the change of ids, which clears it. The kernel sends it only where
  // the dying parent may signal this process; the closed link covers the rest.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(0);
  ::prctl(PR_SET_DUMPABLE, dumpable ? 1 : 0, 0, 0, 0);
  const char state = static_cast<char>(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
  if (::write(link, &state, 1) != 1) ::_exit(1);
  // The parent never writes again: the link turns readable when it closes.
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  const std::int64_t endMs = now.tv_sec * 1000 + now.tv_nsec / 1'000'000 + childLivesMs;
  for (;;) {
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const std::int64_t left = endMs - (now.tv_sec * 1000 + now.tv_nsec / 1'000'000);
    if (left <= 0) ::_exit(0);
    pollfd closed{link, POLLIN, 0};
    const int n = ::poll(&closed, 1, static_cast<int>(left));
    if (n != 0 && !(n < 0 && errno == EINTR)) ::_exit(0);
  }
}

// Reaps `child` once it has ended before `deadline`.
bool reapedBefore(pid_t pid, int pidfd, core::ContinuousClock::time_point deadline) {
  if (!readableBefore(pidfd, deadline)) return false;
  pid_t reaped;
  while ((reaped = ::waitpid(pid, nullptr, WNOHANG)) < 0 && errno == EINTR) {
  }
  return reaped == pid;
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
  if (!children_.empty()) (void)end();
}

std::expected<void, std::string> TaskReadingCheck::end() {
  // Each child ends itself once its link closes.
  for (auto& child : children_) child.link.reset();
  const auto deadline = core::ContinuousClock::now() + endWithin;
  std::string stuck;
  for (auto& child : children_) {
    if (reapedBefore(child.pid, child.pidfd.get(), deadline)) continue;
    // Where the helper may signal it; otherwise it ends itself in its time.
    if (::syscall(SYS_pidfd_send_signal, child.pidfd.get(), SIGKILL, nullptr, 0) == 0 &&
        reapedBefore(child.pid, child.pidfd.get(), core::ContinuousClock::now() + killedWithin))
      continue;
    if (stuck.empty())
      stuck = fmt::format("the checking child {} did not end within {} s", child.pid, endWithin.count());
  }
  children_.clear();
  if (!stuck.empty()) return std::unexpected(stuck);
  return {};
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
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
      return std::unexpected(failure("socketpair", errno));
    core::UniqueFd link(ends[0]), theirs(ends[1]);
    const pid_t pid = ::fork();
    if (pid == 0) {
      link.reset();
      runChild(kind.ids, kind.dumpable, theirs.get(), parent);
    }
    theirs.reset();
    if (pid < 0) return std::unexpected(failure("fork", errno));
    // A child of ours that only we reap: its pid cannot go to another
    // process before this.
    core::UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!pidfd) {
      const int error = errno;
      // It ends itself when the link closes; reaped then.
      link.reset();
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      return std::unexpected(failure("pidfd_open", error));
    }
    const int linkFd = link.get();
    check.children_.push_back({pid, std::move(pidfd), std::move(link)});
    char state = -1;
    ssize_t n = -1;
    if (readableBefore(linkFd, core::ContinuousClock::now() + readyWithin)) {
      while ((n = ::read(linkFd, &state, 1)) < 0 && errno == EINTR) {
      }
    }
    if (n != 1) return std::unexpected(fmt::format("the checking child {} did not report", pid));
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
