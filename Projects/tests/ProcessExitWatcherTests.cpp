/*
 * Checks that the watcher reports the end of real child processes with the status they ended with.
 * Each test forks children, registers their pids, lets them end and then polls the watcher until
 * the expected number of exits has arrived. An exit is handed out once, and its pid is no longer
 * watched afterwards.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include "Projects/ProcessExitWatcher.h"

namespace ombrelith::projects {
namespace process_exit_watcher_tests {

// A child that exits with `code` once told to (a byte on its pipe).
class WatchedChild {
 public:
  // If pipe or fork fails, pid_ stays at -1 and the destructor has nothing to wait for.
  explicit WatchedChild(int code) {
    if (::pipe(go_) != 0) return;
    pid_ = ::fork();
    // The child closes its own copy of the write end; while it held that open, its read could
    // never reach end of file. It leaves through _exit and so never returns into the test.
    if (pid_ == 0) {
      ::close(go_[1]);
      char byte;
      (void)!::read(go_[0], &byte, 1);
      ::_exit(code);
    }
    ::close(go_[0]);
  }
  // Releasing comes first, because waiting for a child still blocked on its pipe would never end.
  ~WatchedChild() {
    release();
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  // No byte is written: closing the write end makes the child's read return at end of file.
  // Setting the descriptor to -1 lets the destructor call this again harmlessly.
  void release() {
    if (go_[1] >= 0) ::close(go_[1]);
    go_[1] = -1;
  }

 private:
  pid_t pid_ = -1;
  int go_[2] = {-1, -1};
};

// Polls up to 500 times with 10 ms between tries, about 5 seconds. Exits are gathered across
// rounds because takeExits hands each out only once. When time runs out it returns what it has, so
// callers check the size first.
std::map<std::int32_t, core::ProcessExit> exitsOnceCounted(ProcessExitWatcher& watcher, std::size_t count) {
  std::map<std::int32_t, core::ProcessExit> exits;
  for (int i = 0; i < 500 && exits.size() < count; ++i) {
    exits.merge(watcher.takeExits());
    if (exits.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return exits;
}

TEST(ProcessExitWatcher, PidsOfZeroAndBelowAreNeverWatched) {
  ProcessExitWatcher watcher;
  // To kill and waitpid, zero and negative numbers can mean groups of processes, so they do not
  // name a single one to watch.
  for (std::int32_t pid : {0, -1, -4242}) {
    watcher.watch(pid);
    EXPECT_FALSE(watcher.isWatching(pid));
  }
  EXPECT_TRUE(watcher.takeExits().empty());
}

TEST(ProcessExitWatcherLive, ChildExitsComeWithTheirWaitStatus) {
  const core::Date stamp = core::dateFromReference(123);
  ProcessExitWatcher watcher([stamp] { return stamp; });
  ASSERT_TRUE(watcher.isAvailable());
  WatchedChild child(3);
  watcher.watch(child.pid());
  watcher.watch(child.pid());  // once only
  EXPECT_TRUE(watcher.isWatching(child.pid()));
  EXPECT_TRUE(watcher.takeExits().empty());
  child.release();
  auto exits = exitsOnceCounted(watcher, 1);
  ASSERT_EQ(exits.size(), 1u);
  // A wait status holds the exit code in its second byte: 3 * 256 = 768.
  EXPECT_EQ(exits.at(child.pid()), (core::ProcessExit{stamp, 768}));
  EXPECT_FALSE(watcher.isWatching(child.pid()));
  EXPECT_TRUE(watcher.takeExits().empty());
}

TEST(ProcessExitWatcherLive, AnEndedProcessIsNotWatchedAndAKilledOneReportsItsSignal) {
  ProcessExitWatcher watcher;
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  // Reaping the child first removes its pid from the system; until then it would remain as a
  // zombie.
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  watcher.watch(gone);
  EXPECT_FALSE(watcher.isWatching(gone));

  WatchedChild child(0);
  watcher.watch(child.pid());
  ::kill(child.pid(), SIGKILL);
  auto exits = exitsOnceCounted(watcher, 1);
  ASSERT_EQ(exits.size(), 1u);
  // A death by signal puts the signal number in the low bits, so the value is 9 and not the 0 of a
  // normal exit.
  EXPECT_EQ(exits.at(child.pid()).waitStatus, SIGKILL);
}

TEST(ProcessExitWatcherLive, TwentyExitsAtOnceAreAllRead) {
  ProcessExitWatcher watcher;
  std::vector<std::unique_ptr<WatchedChild>> children;
  for (int i = 0; i < 20; ++i) {
    children.push_back(std::make_unique<WatchedChild>(i));
    watcher.watch(children.back()->pid());
  }
  // Later children inherit the write ends of earlier ones at fork, so an earlier child reaches end
  // of file only once the later ones have ended too. Hence the whole set is released before
  // anything waits for one of them.
  for (auto& child : children) child->release();
  auto exits = exitsOnceCounted(watcher, 20);
  ASSERT_EQ(exits.size(), 20u);
  // Different exit codes show that no status is credited to the wrong pid; the last child, for
  // instance, gives 19 * 256 = 4864.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(exits.at(children[i]->pid()).waitStatus, i << 8);
}

}  // namespace process_exit_watcher_tests
}  // namespace ombrelith::projects
