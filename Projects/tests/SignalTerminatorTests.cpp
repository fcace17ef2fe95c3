/*
 * Checks how processes are ended, mostly with real child processes and real signals. A case starts
 * a child, wraps its pid in a confirmed termination and passes it to SignalTerminator, either
 * through run, which also tells which pids were skipped, or through the ProcessTerminator
 * protocol. The refused targets are tried without any child. The later cases guard against reused
 * pids by comparing start times. Whatever a case leaves running, the child's destructor kills and
 * reaps.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include "Core/Foundation/Clock.h"
#include "Platform/ProcessStart.h"
#include "Projects/SignalTerminator.h"
#include "Testing/LogCapture.h"

namespace ombrelith::projects {
namespace signal_terminator_tests {

// Puts the confirmation one second ahead, so that a child forked a moment ago counts as started
// before it. A process that began after the confirmation would be skipped.
core::ConfirmedTermination confirmedNow(core::TerminationTarget target, core::TerminationMode mode) {
  return {std::move(target), mode, core::ReferenceClock::now() + std::chrono::seconds(1)};
}

// A child of the test, ready once it has set up its signal handling; the
// destructor makes sure it is gone and reaped.
class TerminatorChild {
 public:
  enum class Kind { plain, ignoresTerm, leadsGroupWithGrandchild };

  // Returns in the parent once the child has written its ready byte. Without this wait a SIGTERM
  // could arrive before the child ignores it, or a group could be listed before its second member
  // exists.
  explicit TerminatorChild(Kind kind = Kind::plain) {
    int ready[2];
    // Without a pipe no child is started. pid_ stays -1, which reap and isRunning take as "no
    // child".
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      if (kind == Kind::ignoresTerm) ::signal(SIGTERM, SIG_IGN);
      // The child becomes leader of a new group first and forks afterwards, so the grandchild
      // inherits that group and not the test's. The ready byte follows the fork.
      if (kind == Kind::leadsGroupWithGrandchild) {
        ::setpgid(0, 0);
        if (::fork() == 0) {
          // Neither the child nor the grandchild may leave the constructor, or it would carry on
          // running the tests as a copy.
          for (;;) ::pause();
        }
      }
      char byte = 1;
      (void)!::write(ready[1], &byte, 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    // The parent has closed its own write end, so if the child dies or the fork failed, the read
    // meets the end of the pipe instead of waiting forever.
    char byte = 0;
    (void)!::read(ready[0], &byte, 1);
    ::close(ready[0]);
  }
  ~TerminatorChild() { reap(); }

  pid_t pid() const { return pid_; }
  // Ends the child now (for a test that needs it gone) and reaps it.
  void reap() {
    // Needed before kill, where -1 means every process the user may signal and 0 means the
    // caller's own group.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // After the wait the kernel may give the number to another process. Forgetting it keeps the
    // destructor from signalling that one.
    pid_ = -1;
  }
  // With WNOHANG, waitpid answers 0 while the child is still running. For one that has ended it
  // returns the pid and reaps it, and for one already reaped it returns -1.
  bool isRunning() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

TEST(SignalTerminator, RefusesDangerousAndForeignTargetsBeforeSendingAnything) {
  SignalTerminator terminator;
  using T = core::TerminationTarget;
  const std::int32_t self = ::getpid();
  // Covers init, pid 0, negative pids, the test itself and its own group, as well as targets that
  // aren't ended by signals, such as containers. The two system apps are refused for their id,
  // since their pid is none of the forbidden ones. The last app is refused because nothing is left
  // once 0, 1 and the test's own pid are taken out.
  const std::vector<T> refused{
      T::process(0),
      T::process(1),
      T::process(-5),
      T::process(self),
      T::processGroup(1),
      T::processGroup(0),
      T::processGroup(::getpgrp()),
      T::container("abc", "db"),
      T::app("system", {self + 100000}),
      T::app("system:otherUsers", {self + 100000}),
      T::app("org.example.App", {0, 1, self}),
  };
  for (const auto& target : refused) {
    auto outcome = terminator.run(confirmedNow(target, core::TerminationMode::forceQuit));
    ASSERT_FALSE(outcome);
    // Through the protocol too: a refusal the caller can tell from a stop
    // that ended nothing.
    core::ProcessTerminator& protocol = terminator;
    auto answer = protocol.terminate(confirmedNow(target, core::TerminationMode::quit));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), core::TerminationError::refused);
  }
}

TEST(SignalTerminatorLive, TheProtocolEndsAChildAndAnswersItsResult) {
  TerminatorChild child;
  SignalTerminator terminator;
  core::ProcessTerminator& protocol = terminator;
  auto answer =
      protocol.terminate(confirmedNow(core::TerminationTarget::process(child.pid()), core::TerminationMode::forceQuit));
  ASSERT_TRUE(answer);
  // The first list holds the ended pids, the second the survivors.
  EXPECT_EQ(*answer, (core::TerminationResult{{child.pid()}, {}}));
}

TEST(SignalTerminatorLive, QuitEndsAProcessThatHeedsSIGTERM) {
  TerminatorChild child;
  SignalTerminator terminator;
  const auto started = std::chrono::steady_clock::now();
  auto outcome =
      terminator.run(confirmedNow(core::TerminationTarget::process(child.pid()), core::TerminationMode::quit));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->result.terminated, std::vector<std::int32_t>{child.pid()});
  EXPECT_TRUE(outcome->result.survivors.empty());
  // The grace period is five seconds, so finishing within two shows that the call returns once the
  // process is gone and doesn't sit out the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST(SignalTerminatorLive, QuitEscalatesToSIGKILLAfterTheGracePeriod) {
  TerminatorChild stubborn(TerminatorChild::Kind::ignoresTerm);
  SignalTerminator terminator;
  const auto started = std::chrono::steady_clock::now();
  auto outcome =
      terminator.run(confirmedNow(core::TerminationTarget::process(stubborn.pid()), core::TerminationMode::quit));
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->result.terminated, std::vector<std::int32_t>{stubborn.pid()});
  // The lower bound shows that the child got its full grace period before SIGKILL, the upper one
  // that the kill followed soon after.
  EXPECT_GE(took, std::chrono::seconds(5));
  EXPECT_LT(took, std::chrono::seconds(7));
}

TEST(SignalTerminatorLive, ForceQuitOfAnAppsProcessesKeepsDuplicatesAndDropsOurOwnPid) {
  // Ignores SIGTERM, so it can end only if force quit uses a signal that can't be ignored.
  TerminatorChild first(TerminatorChild::Kind::ignoresTerm);
  TerminatorChild second;
  SignalTerminator terminator;
  auto outcome = terminator.run(confirmedNow(
      core::TerminationTarget::app("org.example.App", {first.pid(), ::getpid(), second.pid(), first.pid()}),
      core::TerminationMode::forceQuit));
  ASSERT_TRUE(outcome);
  // Four pids go in and three come out, in the given order. The test's own pid is dropped without
  // refusing the rest, and the repeated pid is reported twice.
  EXPECT_EQ(outcome->result.terminated, (std::vector<std::int32_t>{first.pid(), second.pid(), first.pid()}));
  EXPECT_TRUE(outcome->result.survivors.empty());
}

TEST(SignalTerminatorLive, AGroupEndsWithAllItsMembers) {
  TerminatorChild leader(TerminatorChild::Kind::leadsGroupWithGrandchild);
  SignalTerminator terminator;
  auto members = ProcessInspector::live().pids(leader.pid());
  // The leader and its grandchild. The list is taken before the stop, since there is nothing to
  // list afterwards.
  ASSERT_EQ(members.size(), 2u);
  auto outcome =
      terminator.run(confirmedNow(core::TerminationTarget::processGroup(leader.pid()), core::TerminationMode::quit));
  ASSERT_TRUE(outcome);
  // Both lists are sorted because the order in which members are reported is not part of the
  // promise.
  std::sort(outcome->result.terminated.begin(), outcome->result.terminated.end());
  std::sort(members.begin(), members.end());
  EXPECT_EQ(outcome->result.terminated, members);
  EXPECT_TRUE(outcome->result.survivors.empty());
}

TEST(SignalTerminatorLive, AProcessGoneBeforeTheCallIsTerminatedAndTheFailureLogged) {
  TerminatorChild child;
  // Copied first, because reap sets the child's own pid to -1.
  const pid_t pid = child.pid();
  child.reap();
  // Has to exist before run, or the failure would be logged unseen. Signal 15 is SIGTERM, the one
  // that quit sends first.
  testing::LogCapture log("projects", "terminator");
  SignalTerminator terminator;
  auto outcome = terminator.run(confirmedNow(core::TerminationTarget::process(pid), core::TerminationMode::quit));
  ASSERT_TRUE(outcome);
  // A process that is already gone counts as ended: the aim is reached, even though the signal
  // failed.
  EXPECT_EQ(outcome->result.terminated, std::vector<std::int32_t>{pid});
  EXPECT_EQ(log.count("Signal 15 failed"), 1u);
}

TEST(SignalTerminatorLive, APidReusedAfterTheListingIsNeverSignalled) {
  // The list showed `listed`; it ended, and `bystander` now holds a pid the
  // list names (simulated by handing the listed start with the bystander's
  // pid, since the kernel cannot be made to reuse a pid on demand).
  TerminatorChild listed;
  // Read while the process is alive, since its start time can't be looked up once it has been
  // reaped.
  const auto listedStart = platform::processStartTicks(listed.pid());
  ASSERT_TRUE(listedStart);
  listed.reap();
  TerminatorChild bystander;
  const auto bystanderStart = platform::processStartTicks(bystander.pid());
  ASSERT_TRUE(bystanderStart);
  // Start times are known only to the tick. With equal ticks the two children would look like the
  // same process and the bystander would be killed.
  if (*bystanderStart == *listedStart) GTEST_SKIP() << "both children started in the same clock tick";

  SignalTerminator terminator;
  auto outcome =
      terminator.run(confirmedNow(core::TerminationTarget::process(bystander.pid()), core::TerminationMode::forceQuit),
                     {{bystander.pid(), *listedStart}});
  ASSERT_TRUE(outcome);
  // The pid is in both lists: skipped because no signal was sent, terminated because the process
  // that was listed is indeed gone. isRunning proves that the present holder was left alone.
  EXPECT_EQ(outcome->skipped, std::vector<std::int32_t>{bystander.pid()});
  EXPECT_EQ(outcome->result.terminated, std::vector<std::int32_t>{bystander.pid()});
  EXPECT_TRUE(bystander.isRunning());

  // Without the listed start, a process that began after the confirmation
  // is not the confirmed one either.
  auto late = terminator.run({core::TerminationTarget::process(bystander.pid()), core::TerminationMode::forceQuit,
                              core::ReferenceClock::now() - std::chrono::hours(1)});
  ASSERT_TRUE(late);
  EXPECT_EQ(late->skipped, std::vector<std::int32_t>{bystander.pid()});
  EXPECT_TRUE(bystander.isRunning());
}

TEST(SignalTerminatorLive, TheListedStartsTravelThroughTheProtocol) {
  // The process the user saw is ended; a pid whose listed start is another
  // process's is left alone.
  TerminatorChild shown;
  TerminatorChild reused;
  const auto shownStart = platform::processStartTicks(shown.pid());
  ASSERT_TRUE(shownStart);
  SignalTerminator terminator;
  core::ProcessTerminator& protocol = terminator;
  // No process has this largest possible start, so the second entry can't match the child that
  // holds the pid.
  const core::ListedStarts listed{{shown.pid(), *shownStart}, {reused.pid(), UINT64_MAX}};
  auto answer = protocol.terminateListed(
      confirmedNow(core::TerminationTarget::app("org.example.Two", {shown.pid(), reused.pid()}),
                   core::TerminationMode::forceQuit),
      listed);
  ASSERT_TRUE(answer);
  // The mismatch spares only its own pid; the other process of the same app is still ended.
  EXPECT_FALSE(shown.isRunning());
  EXPECT_TRUE(reused.isRunning());
  // The spared process is not reported as a survivor, since it was never the one meant.
  EXPECT_TRUE(answer->survivors.empty());
}

}  // namespace signal_terminator_tests
}  // namespace ombrelith::projects
