// The first-reading check's children, started from a process that may not
// signal them: the helper's unit gives it no CAP_KILL, and a child with ids
// of its own is then out of its reach.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Clock.h"
#include "OmbrelithHelper/DriveLogReader.h"
#include "TaskReadingCheck.h"

namespace ombrelith::helper {
namespace task_reading_check_tests {

using namespace std::chrono_literals;

// Without CAP_SETUID the children keep this process's ids, and every kill
// of them works: the case would show nothing.
std::optional<std::string> unavailable() {
  if (::geteuid() != 0) return "needs root to start a child with ids of its own";
  return std::nullopt;
}

int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Waits for `fd` (a pidfd or a pipe) to be readable, at most `limit`.
bool readableWithin(int fd, core::Duration limit) {
  const auto deadline = core::ContinuousClock::now() + limit;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - core::ContinuousClock::now());
    if (left.count() <= 0) return false;
    pollfd ready{fd, POLLIN, 0};
    const int n = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// A process in a group of its own that runs `body` without CAP_KILL and
// exits with its answer. The test ends the group whatever happens, so that
// nothing of a failed case outlives it.
class WithoutKill {
 public:
  template <typename Body>
  explicit WithoutKill(Body body) {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ends[0]);
      ::setpgid(0, 0);
      if (!dropCapability(CAP_KILL)) ::_exit(100);
      ::_exit(body(ends[1]));
    }
    ::close(ends[1]);
    out_ = ends[0];
    ::setpgid(pid_, pid_);
    pidfd_ = openPidfd(pid_);
  }
  ~WithoutKill() {
    ::kill(-pid_, SIGKILL);
    if (!reaped_) ::waitpid(pid_, nullptr, 0);
    ::close(out_);
    ::close(pidfd_);
  }

  int output() const { return out_; }
  void kill() { ::kill(pid_, SIGKILL); }

  // Its exit status, once it has exited within `limit`.
  std::optional<int> exitWithin(core::Duration limit) {
    if (!readableWithin(pidfd_, limit)) return std::nullopt;
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return std::nullopt;
    reaped_ = true;
    return WIFEXITED(status) ? std::optional(WEXITSTATUS(status)) : std::optional(-WTERMSIG(status));
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int pidfd_ = -1;
  bool reaped_ = false;
};

std::vector<pid_t> childrenOf(const TaskReadingCheck& check) {
  std::vector<pid_t> pids;
  for (const auto& task : check.known())
    if (task.pid != ::getpid()) pids.push_back(task.pid);
  return pids;
}

TEST(TaskReadingCheck, ItsChildrenEndAndAreReapedWhenTheCheckEnds) {
  if (auto why = unavailable()) GTEST_SKIP() << *why;
  WithoutKill run([](int) {
    std::vector<pid_t> children;
    {
      auto check = TaskReadingCheck::start();
      if (!check) return 2;
      children = childrenOf(*check);
      if (children.size() != 2) return 3;
    }
    // Reaped: no longer children of this process.
    for (pid_t pid : children)
      if (::waitpid(pid, nullptr, WNOHANG) != -1 || errno != ECHILD) return 4;
    return 0;
  });
  // The check's own limits are a few seconds; this one only stops a hang.
  const auto status = run.exitWithin(20s);
  ASSERT_TRUE(status) << "the check did not end its children";
  EXPECT_EQ(*status, 0) << "2: the check did not start, 3: not two children, 4: a child was not reaped";
}

TEST(TaskReadingCheck, ItsChildrenEndWhenTheHelperIsKilled) {
  if (auto why = unavailable()) GTEST_SKIP() << *why;
  // The orphaned children come to this process, which reaps them.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  WithoutKill run([](int out) {
    auto check = TaskReadingCheck::start();
    if (!check) return 2;
    const auto children = childrenOf(*check);
    const auto bytes = children.size() * sizeof(pid_t);
    if (::write(out, children.data(), bytes) != static_cast<ssize_t>(bytes)) return 3;
    for (;;) ::pause();
  });
  ASSERT_TRUE(readableWithin(run.output(), 20s)) << "the check did not start";
  pid_t children[2] = {0, 0};
  ASSERT_EQ(::read(run.output(), children, sizeof(children)), static_cast<ssize_t>(sizeof(children)))
      << "the check did not start";
  int pidfds[2] = {openPidfd(children[0]), openPidfd(children[1])};
  ASSERT_GE(pidfds[0], 0);
  ASSERT_GE(pidfds[1], 0);
  run.kill();
  ASSERT_TRUE(run.exitWithin(10s));
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(readableWithin(pidfds[i], 10s)) << "the checking child " << children[i] << " outlived the helper";
    ::syscall(SYS_pidfd_send_signal, pidfds[i], SIGKILL, nullptr, 0);
    ::waitpid(children[i], nullptr, 0);
    ::close(pidfds[i]);
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace task_reading_check_tests
}  // namespace ombrelith::helper
