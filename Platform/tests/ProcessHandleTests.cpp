/*
 * Checks that a handle opens only for a positive pid whose start ticks match the listed ones, with
 * a forked child as the live process. The child's ticks are read once and then tried in three
 * situations: altered by one, with the child running, and with the child dead but not reaped.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "Platform/ProcessHandle.h"
#include "Platform/ProcessStart.h"

namespace ombrelith::platform {
namespace process_handle_tests {

// A child of this test that sleeps until signalled; reaped by the destructor.
class SleepingChild {
 public:
  SleepingChild() {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::pause();
      ::_exit(0);
    }
  }
  // SIGKILL comes before the wait, which would otherwise block on a child still asleep. After a
  // failed fork the pid is -1 and there is nothing to end.
  ~SleepingChild() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

TEST(ProcessHandle, PidsOfZeroAndBelowNeverReachTheKernel) {
  for (pid_t pid : {0, -1, -1000}) {
    auto handle = ProcessHandle::open(pid, std::nullopt);
    ASSERT_FALSE(handle);
    EXPECT_EQ(handle.error().kind, ProcessHandle::OpenError::invalidPID);
  }
}

TEST(ProcessHandleLive, OpensOnlyTheListedInstanceAndSeesItsExit) {
  SleepingChild child;
  ASSERT_GT(child.pid(), 0);
  auto ticks = processStartTicks(child.pid());
  ASSERT_TRUE(ticks);

  auto stale = ProcessHandle::open(child.pid(), *ticks + 1);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().kind, ProcessHandle::OpenError::reused);

  auto handle = ProcessHandle::open(child.pid(), *ticks);
  ASSERT_TRUE(handle);
  EXPECT_FALSE(handle->hasExited());
  EXPECT_EQ(handle->signal(0), 0);
  EXPECT_EQ(handle->signal(SIGTERM), 0);
  // Exited but not yet reaped: a zombie counts as exited.
  for (int i = 0; i < 200 && !handle->hasExited(); ++i) ::usleep(10'000);
  EXPECT_TRUE(handle->hasExited());
  // The zombie still holds its pid, and the ticks are the right ones, yet the answer is gone, not
  // reused.
  auto again = ProcessHandle::open(child.pid(), *ticks);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, ProcessHandle::OpenError::gone);
}

}  // namespace process_handle_tests
}  // namespace ombrelith::platform
