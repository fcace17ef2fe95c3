/*
 * Holds Command::run to its contract by running real tools, mostly small shell scripts. A tool
 * that ends in time gives the text of both its streams, whatever its exit status. One that can't
 * start, overruns its limit, leaves its output open or prints bytes that aren't UTF-8 gives
 * nullopt. In the tests of overruns the script writes a process id into a temporary folder,
 * through which the test later finds that process.
 */
#include "Protections/Command.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "Testing/TestFolder.h"

namespace ombrelith::protections {
namespace {

using Clock = std::chrono::steady_clock;
using testing::TestFolder;

std::optional<std::string> shell(const std::string& script, double timeout = 5) {
  return Command::run("/bin/sh", {"-c", script}, timeout);
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Whether a process still runs (a zombie waiting for its reaper counts as gone).
bool running(pid_t pid) {
  // The name in parentheses may itself hold blanks and parentheses, so the state is looked for
  // after the last ')'. In "42 (sleep) S 1" that is position 9, and the state S stands at 11. A
  // process that is gone has no such file.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

pid_t pidFrom(const TestFolder& folder, const char* name) {
  // The script may not have written its id yet, so the file is opened afresh up to 100 times, 20
  // ms apart, about two seconds in all.
  for (int i = 0; i < 100; ++i) {
    std::ifstream in(folder / name);
    pid_t pid = 0;
    if (in >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Callers must check for 0 before they signal: kill with 0 reaches the test's own process group.
  return 0;
}

TEST(CommandTest, GivesTheToolsWholeText) {
  struct Case {
    const char* name;
    std::string script;
    std::optional<std::string> text;
  };
  const std::vector<Case> cases = {
      {"silent tool", "exit 0", std::string{}},
      {"standard output", "echo FileVault is On.", std::string("FileVault is On.\n")},
      {"standard error only", "echo oops >&2", std::string("oops\n")},
      {"both streams in order", "echo one; echo two >&2; echo three", std::string("one\ntwo\nthree\n")},
      {"failure status keeps its message", "echo 'usage: tool'; exit 3", std::string("usage: tool\n")},
      {"bytes that are not UTF-8", "printf 'ab\\377\\n'", std::nullopt},
      {"reads nothing from standard input", "cat", std::string{}},
  };
  // An empty string says that the tool ran and printed nothing, nullopt that there is no usable
  // text. The "cat" case ends in time only if its standard input is at its end from the start.
  for (const auto& c : cases) EXPECT_EQ(shell(c.script), c.text) << c.name;
}

TEST(CommandTest, ArgumentsReachTheToolOneByOneWithoutAShell) {
  // A shell would have expanded $HOME and ended the command at the semicolon.
  EXPECT_EQ(Command::run("/bin/echo", {"a b", "$HOME", ";", "c"}, 5), "a b $HOME ; c\n");
}

TEST(CommandTest, AToolThatCannotStartGivesNothingAtOnce) {
  const auto start = Clock::now();
  EXPECT_EQ(Command::run("/no/such/tool", {"status"}, 10), std::nullopt);
  EXPECT_EQ(Command::run("/etc/hostname", {}, 10), std::nullopt);  // not executable
  // Far below the limit of 10 seconds, so neither failed start may wait it out.
  EXPECT_LT(secondsSince(start), 2);
}

TEST(CommandTest, AToolPastTheLimitGivesNothingEvenAfterPrinting) {
  TestFolder folder;
  const auto start = Clock::now();
  // exec keeps the process id, so the id written by the shell is that of the sleep which must be
  // gone afterwards.
  EXPECT_EQ(shell("echo partial; echo $$ > '" + (folder / "pid").string() + "'; exec sleep 30", 0.5), std::nullopt);
  EXPECT_LT(secondsSince(start), 0.5 + Command::stopGraceSeconds + 1.5);
  const pid_t pid = pidFrom(folder, "pid");
  ASSERT_GT(pid, 0);
  EXPECT_FALSE(running(pid));
}

TEST(CommandTest, AToolThatIgnoresTerminationIsKilledAfterTheGrace) {
  TestFolder folder;
  const auto start = Clock::now();
  // The shell ignores SIGTERM and its loop has no end, so only SIGKILL stops it.
  const auto text = shell("trap '' TERM; echo $$ > '" + (folder / "pid").string() +
                              "'; while :; do sleep 0.05; done",
                          0.5);
  const double took = secondsSince(start);
  EXPECT_EQ(text, std::nullopt);
  EXPECT_GE(took, 0.5 + Command::stopGraceSeconds * 0.8);  // SIGTERM alone did not end it
  EXPECT_LT(took, 0.5 + Command::stopGraceSeconds + 1.5);
  const pid_t pid = pidFrom(folder, "pid");
  ASSERT_GT(pid, 0);
  EXPECT_FALSE(running(pid));
}

TEST(CommandTest, AToolWhoseChildKeepsTheOutputGivesNothingAndLeavesNothingRunning) {
  TestFolder folder;
  const auto start = Clock::now();
  // The tool ends at once; the sleep it started holds the output open.
  EXPECT_EQ(shell("echo started; sleep 30 & echo $! > '" + (folder / "pid").string() + "'", 5), std::nullopt);
  EXPECT_LT(secondsSince(start), 5 + Command::stopGraceSeconds + 1.5);
  const pid_t pid = pidFrom(folder, "pid");
  ASSERT_GT(pid, 0);
  // The sleep is a child of the tool, not the process that run started, so its end may show a
  // little later. The loop allows it about one second.
  for (int i = 0; i < 50 && running(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(running(pid));
}

TEST(CommandTest, AChildThatLeftTheToolsGroupStillCannotHoldTheRun) {
  if (!std::filesystem::exists("/usr/bin/setsid")) GTEST_SKIP() << "setsid is not installed";
  TestFolder folder;
  const auto start = Clock::now();
  // setsid gives the inner shell a session and group of its own, so a signal to the tool's group
  // misses it while it still holds the output open. The run has to give up on the output to return
  // in time.
  EXPECT_EQ(shell("/usr/bin/setsid sh -c 'echo $$ > \"" + (folder / "pid").string() + "\"; exec sleep 30' &", 2),
            std::nullopt);
  EXPECT_LT(secondsSince(start), 2 + Command::stopGraceSeconds + 1.5);
  // Out of the tool's group it is out of our reach; the test ends it itself.
  if (const pid_t pid = pidFrom(folder, "pid"); pid > 1) ::kill(pid, SIGKILL);
}

TEST(CommandTest, RunsStartedTogetherOverlap) {
  const auto start = Clock::now();
  std::vector<std::future<std::optional<std::string>>> runs;
  for (int i = 0; i < 4; ++i)
    runs.push_back(std::async(std::launch::async, [] { return shell("sleep 0.4; echo done"); }));
  for (auto& run : runs) EXPECT_EQ(run.get(), "done\n");
  EXPECT_LT(secondsSince(start), 1.4);  // four one after another would take 1.6
}

}  // namespace
}  // namespace ombrelith::protections
