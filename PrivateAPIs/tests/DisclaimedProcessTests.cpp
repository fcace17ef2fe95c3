/*
 * Runs real programs, mostly short /bin/sh scripts, through DisclaimedProcess::run and checks what
 * comes back: an exit status with the captured standard output, or nothing. The shell helper
 * supplies an empty environment and the default disclaim function; tests of the disclaim step or
 * of exact arguments call run directly. Tests that expect a message open a LogCapture before the
 * run and compare its lines, so wording and number both matter. The started callback hands out the
 * child's pid, which lets a test check afterwards that the child was collected.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "Core/Foundation/Clock.h"
#include "PrivateAPIs/DisclaimedProcess.h"
#include "Testing/LogCapture.h"

namespace ombrelith::privateapis {
namespace disclaimed_process_tests {

using namespace std::chrono_literals;
using Finished = DisclaimedProcess::Finished;

// Shell scripts as the programs under test, with no environment: the
// programs they start are named by their full paths.
std::optional<Finished> shell(const std::string& script, core::Duration timeout = 10s,
                              const std::function<void(pid_t)>& started = {}) {
  return DisclaimedProcess::run("/bin/sh", {"-c", script}, {}, timeout, DisclaimedProcess::defaultDisclaim(), started);
}

double secondsSince(core::ContinuousClock::time_point start) {
  return std::chrono::duration<double>(core::ContinuousClock::now() - start).count();
}

// With WNOHANG, waitpid answers 0 for a child still running and the pid for one that ended but was
// not collected, so just -1 with ECHILD shows that nothing is left to wait for. An uncollected
// child is collected by this very check, so ask once per pid.
bool reaped(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD; }

int refuseDisclaim(posix_spawnattr_t*, int) { return 1; }

TEST(DisclaimedProcess, ExitsAndTheirOutput) {
  struct Case {
    const char* script;
    // Nothing when a signal ended the script, even if it had written output first, as the 'big'
    // case does.
    std::optional<Finished> result;
  } cases[] = {
      {"printf 'a\\nb'; exit 3", Finished{3, "a\nb"}},
      {"exit 0", Finished{0, ""}},
      {"echo out; echo err >&2", Finished{0, "out\n"}},
      {"/bin/cat; echo after", Finished{0, "after\n"}},  // standard input is at its end
      {"kill -ABRT $$", std::nullopt},
      {"printf 'big'; kill -KILL $$", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(shell(c.script), c.result) << c.script;
}

TEST(DisclaimedProcess, TheChildGetsExactlyTheGivenEnvironmentAndFullPath) {
  EXPECT_EQ(DisclaimedProcess::run("/usr/bin/env", {}, {}, 10s), (Finished{0, ""}));
  EXPECT_EQ(DisclaimedProcess::run("/usr/bin/env", {}, {{"B", "2"}, {"A", "x y"}}, 10s), (Finished{0, "A=x y\nB=2\n"}));
  // The kernel ends each argument with a NUL: 8 + 1 bytes for the first and 18 + 1 for the second
  // make 28. The length is given because a string built from the bare literal would stop at the
  // first NUL.
  EXPECT_EQ(DisclaimedProcess::run("/bin/cat", {"/proc/self/cmdline"}, {}, 10s),
            (Finished{0, std::string("/bin/cat\0/proc/self/cmdline\0", 28)}));
}

TEST(DisclaimedProcess, NothingStartsWithoutAWorkingDisclaim) {
  testing::LogCapture log("privateapis", "process");
  bool started = false;
  auto mark = [&](pid_t) { started = true; };
  EXPECT_EQ(DisclaimedProcess::run("/bin/sh", {"-c", "exit 0"}, {}, 10s, nullptr, mark), std::nullopt);
  EXPECT_EQ(DisclaimedProcess::run("/bin/sh", {"-c", "exit 0"}, {}, 10s, &refuseDisclaim, mark), std::nullopt);
  EXPECT_FALSE(started);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"Can't start a program on its own responsibility; not starting it",
                                                   "Couldn't set up a program to run on its own responsibility"}));
}

TEST(DisclaimedProcess, AProgramThatCannotStartYieldsNothingQuietly) {
  testing::LogCapture log("privateapis", "process");
  EXPECT_EQ(DisclaimedProcess::run("/nonexistent/brew", {"list"}, {}, 10s), std::nullopt);
  EXPECT_TRUE(log.lines().empty());
}

TEST(DisclaimedProcess, AChildIgnoringTheStopIsKilledAndReaped) {
  testing::LogCapture log("privateapis", "process");
  pid_t pid = 0;
  auto start = core::ContinuousClock::now();
  // The callback is the one source of the pid here, since a stopped run returns no result.
  EXPECT_EQ(shell("trap '' TERM; while :; do /bin/sleep 1; done", 200ms, [&](pid_t p) { pid = p; }), std::nullopt);
  EXPECT_LT(secondsSince(start), 5);
  EXPECT_TRUE(reaped(pid));
  EXPECT_EQ(log.lines(), std::vector<std::string>{"sh ran past its limit; stopping it"});
}

TEST(DisclaimedProcess, AChildThatHandlesTheStopYieldsItsExit) {
  testing::LogCapture log("privateapis", "process");
  // The trap ends the shell by a normal exit, so its status and earlier output are returned
  // although the limit had passed. A shell runs a trap after its foreground command ends, hence
  // the short sleeps.
  EXPECT_EQ(shell("trap 'exit 7' TERM; echo ready; while :; do /bin/sleep 0.05; done", 200ms),
            (Finished{7, "ready\n"}));
  EXPECT_EQ(log.lines(), std::vector<std::string>{"sh ran past its limit; stopping it"});
}

TEST(DisclaimedProcess, ADescendantHoldingTheOutputDoesNotHoldTheRun) {
  testing::LogCapture log("privateapis", "process");
  auto start = core::ContinuousClock::now();
  // Field 5 of stat is the process group. The loop waits until setsid has moved the sleeper out of
  // the shell's group, so the shell can't exit while both still share one.
  auto result = shell(
      "/usr/bin/setsid /bin/sleep 30 & p=$!; while [ \"$(cut -d' ' -f5 /proc/$p/stat)\" = $$ ]; do sleep 0.01; done; echo $p");
  // The output is the sleeper's pid; without a result there is nothing to read it from. The kill
  // below ends the process that the run left behind.
  ASSERT_TRUE(result);
  ::kill(std::stoi(result->output), SIGKILL);
  EXPECT_EQ(result->status, 0);
  EXPECT_LT(secondsSince(start), 5);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"sh left a process holding its output; not waiting for it"});
}

TEST(DisclaimedProcess, MoreOutputThanTheBoundYieldsNothing) {
  testing::LogCapture log("privateapis", "process");
  pid_t pid = 0;
  auto bytes = std::to_string(DisclaimedProcess::outputLimit + 1);
  // The sleep keeps the shell alive after the one byte too many, so the run has to stop it rather
  // than see it exit.
  EXPECT_EQ(shell("/usr/bin/head -c " + bytes + " /dev/zero; /bin/sleep 30", 30s, [&](pid_t p) { pid = p; }),
            std::nullopt);
  EXPECT_TRUE(reaped(pid));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "sh wrote more than 67108864 bytes; stopping it");
}

TEST(DisclaimedProcess, ALostExitStatusIsAFailureNotAnExitWithZero) {
  testing::LogCapture log("privateapis", "process");
  struct sigaction ignore {
  }, previous{};
  // While SIGCHLD is ignored the kernel discards the status of ended children, and waiting for one
  // fails with ECHILD. The setting holds for the whole process, so it is put back right after the
  // run.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGCHLD, &ignore, &previous);
  auto result = shell("exit 0");
  ::sigaction(SIGCHLD, &previous, nullptr);
  EXPECT_EQ(result, std::nullopt);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Couldn't collect how sh ended: No child processes"});
}

}  // namespace disclaimed_process_tests
}  // namespace ombrelith::privateapis
