#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "Core/Foundation/Clock.h"
#include "Platform/ChildProcess.h"

namespace ombrelith::platform {
namespace child_process_tests {

using namespace std::chrono_literals;
using Ending = ChildResult::Ending;

// A shell script as the program under test, with short graces so the tests
// stay quick.
ChildRequest shell(std::string script, core::Duration timeout = 10s) {
  ChildRequest request;
  request.path = "/bin/sh";
  request.arguments = {"-c", std::move(script)};
  request.timeout = timeout;
  request.stopGrace = 200ms;
  request.drainGrace = 200ms;
  return request;
}

struct Timed {
  std::expected<ChildResult, ChildSpawnError> result;
  double seconds;
  pid_t pid;
};

Timed run(ChildRequest request) {
  pid_t pid = 0;
  request.started = [&](pid_t p) { pid = p; };
  auto start = core::ContinuousClock::now();
  auto result = runChild(request);
  return {std::move(result), std::chrono::duration<double>(core::ContinuousClock::now() - start).count(), pid};
}

// The child has been reaped: it is no longer ours to wait for.
bool reaped(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD; }

// Gone, or a zombie waiting for a parent that is not us.
bool endedProcess(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  auto close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    ::usleep(10'000);
  }
  return condition();
}

TEST(ChildProcess, RunsTheProgramWithExactlyWhatItIsGiven) {
  ChildRequest cmdline;
  cmdline.path = "/bin/cat";
  cmdline.arguments = {"/proc/self/cmdline"};
  cmdline.timeout = 10s;
  auto r = run(cmdline).result;
  ASSERT_TRUE(r);
  EXPECT_EQ(r->output, std::string("/bin/cat\0/proc/self/cmdline\0", 28));  // argv[0] is the full path

  ChildRequest env;
  env.path = "/usr/bin/env";
  env.timeout = 10s;
  env.environment = std::vector<std::string>{};
  EXPECT_EQ(run(env).result->output, "");  // nothing of ours leaks in
  env.environment = std::vector<std::string>{"A=1", "B=two words"};
  EXPECT_EQ(run(env).result->output, "A=1\nB=two words\n");

  // Standard input is at its end at once; standard error is dropped.
  auto quiet = run(shell("/bin/cat; echo out; echo err >&2"));
  ASSERT_TRUE(quiet.result);
  EXPECT_EQ(quiet.result->ending, Ending::exited);
  EXPECT_EQ(quiet.result->output, "out\n");
  EXPECT_LT(quiet.seconds, 5);
}

TEST(ChildProcess, HowTheChildEnded) {
  auto three = run(shell("printf partial; exit 3")).result;
  ASSERT_TRUE(three);
  EXPECT_EQ(three->ending, Ending::exited);
  EXPECT_EQ(three->exitCode, 3);
  EXPECT_EQ(three->output, "partial");
  EXPECT_FALSE(three->timedOut);

  auto aborted = run(shell("kill -ABRT $$")).result;
  ASSERT_TRUE(aborted);
  EXPECT_EQ(aborted->ending, Ending::signalled);
  EXPECT_EQ(aborted->signal, SIGABRT);
}

TEST(ChildProcess, ReadsLargeOutputWhileTheChildWrites) {
  auto big = run(shell("head -c 5000000 /dev/zero")).result;
  ASSERT_TRUE(big);
  EXPECT_EQ(big->ending, Ending::exited);
  EXPECT_EQ(big->output.size(), 5000000u);
}

TEST(ChildProcess, SpawnFailuresStartNothing) {
  bool started = false;
  auto request = shell("exit 0");
  request.started = [&](pid_t) { started = true; };

  auto missing = request;
  missing.path = "/nonexistent/tool";
  auto r = runChild(missing);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().step, ChildSpawnError::Step::spawn);
  EXPECT_EQ(r.error().code, ENOENT);

  auto hiddenNul = request;
  hiddenNul.arguments[1] = std::string("exit 0\0; rm -rf /", 17);
  EXPECT_EQ(runChild(hiddenNul).error().code, EINVAL);

  auto refused = request;
  refused.prepare = [](posix_spawnattr_t*) { return 5; };
  r = runChild(refused);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().step, ChildSpawnError::Step::prepare);
  EXPECT_FALSE(started);
}

// The child leads a process group of its own, so that stopping it reaches
// what it started and nothing of ours.
TEST(ChildProcess, TheChildLeadsItsOwnProcessGroup) {
  ChildRequest request;
  request.path = "/bin/cat";
  request.arguments = {"/proc/self/stat"};
  request.timeout = 10s;
  auto r = run(request).result;
  ASSERT_TRUE(r);
  // The command name is "(cat)", so fields split at spaces: 1 pid, 5 pgrp.
  std::istringstream fields(r->output);
  std::vector<std::string> stat{std::istream_iterator<std::string>(fields), {}};
  ASSERT_GE(stat.size(), 5u) << r->output;
  EXPECT_EQ(stat[4], stat[0]);
  EXPECT_NE(std::stoi(stat[4]), ::getpgrp());
}

// Flags the set-up hook asks for are added to ours, not replaced by them; a
// session of the child's own still leaves it leading its own group.
TEST(ChildProcess, TheSetUpHooksFlagsAreKept) {
  ChildRequest request;
  request.path = "/bin/cat";
  request.arguments = {"/proc/self/stat"};
  request.timeout = 10s;
  request.prepare = [](posix_spawnattr_t* attributes) {
    short flags = 0;
    if (int e = posix_spawnattr_getflags(attributes, &flags)) return e;
    return posix_spawnattr_setflags(attributes, static_cast<short>(flags | POSIX_SPAWN_SETSID));
  };
  auto r = run(request).result;
  ASSERT_TRUE(r) << r.error().describe();
  // Fields split at spaces (the command name is "(cat)"): 1 pid, 5 pgrp, 6 session.
  std::istringstream fields(r->output);
  std::vector<std::string> stat{std::istream_iterator<std::string>(fields), {}};
  ASSERT_GE(stat.size(), 6u) << r->output;
  EXPECT_EQ(stat[5], stat[0]) << "the child's own session";
  EXPECT_EQ(stat[4], stat[0]) << "the child's own group";
}

TEST(ChildProcess, AChildIgnoringSigtermIsKilledAndReaped) {
  auto t = run(shell("trap '' TERM; while :; do sleep 1; done", 300ms));
  ASSERT_TRUE(t.result);
  EXPECT_TRUE(t.result->timedOut);
  EXPECT_EQ(t.result->ending, Ending::signalled);
  EXPECT_EQ(t.result->signal, SIGKILL);
  EXPECT_LT(t.seconds, 3);
  EXPECT_TRUE(reaped(t.pid));
}

TEST(ChildProcess, AChildThatHandlesSigtermExitsWithItsCode) {
  auto t = run(shell("trap 'exit 7' TERM; echo ready; while :; do sleep 0.05; done", 300ms));
  ASSERT_TRUE(t.result);
  EXPECT_TRUE(t.result->timedOut);
  EXPECT_EQ(t.result->ending, Ending::exited);
  EXPECT_EQ(t.result->exitCode, 7);
  EXPECT_EQ(t.result->output, "ready\n");
  EXPECT_TRUE(reaped(t.pid));
}

TEST(ChildProcess, StoppingAtTheLimitReachesWhatTheChildStarted) {
  auto t = run(shell("sleep 30 & echo $!; wait", 300ms));
  ASSERT_TRUE(t.result);
  EXPECT_TRUE(t.result->timedOut);
  EXPECT_EQ(t.result->ending, Ending::signalled);
  EXPECT_LT(t.seconds, 3);
  pid_t grandchild = std::stoi(t.result->output);
  EXPECT_TRUE(eventually([&] { return endedProcess(grandchild); }));
  EXPECT_TRUE(reaped(t.pid));
}

TEST(ChildProcess, WhatTheChildLeftInItsGroupEndsWithIt) {
  auto request = shell("sleep 1000 & echo $!");
  request.drainGrace = 30s;  // the run must not need it: ending the group closes the output
  auto t = run(request);
  ASSERT_TRUE(t.result);
  pid_t grandchild = std::stoi(t.result->output);
  EXPECT_TRUE(eventually([&] { return endedProcess(grandchild); }));
  if (!endedProcess(grandchild)) ::kill(grandchild, SIGKILL);
  EXPECT_EQ(t.result->ending, Ending::exited);
  EXPECT_FALSE(t.result->outputLeftOpen);
  EXPECT_LT(t.seconds, 5);
  EXPECT_TRUE(reaped(t.pid));
}

TEST(ChildProcess, ADescendantHoldingTheOutputDoesNotHoldTheRun) {
  // In a session of its own it is out of the child's group and outlives it;
  // the child waits until it has left the group.
  auto t =
      run(shell("/usr/bin/setsid /bin/sleep 30 & p=$!; "
                "while [ \"$(cut -d' ' -f5 /proc/$p/stat)\" = $$ ]; do sleep 0.01; done; echo $p"));
  ASSERT_TRUE(t.result);
  pid_t grandchild = std::stoi(t.result->output);
  ::kill(grandchild, SIGKILL);
  EXPECT_EQ(t.result->ending, Ending::exited);
  EXPECT_EQ(t.result->exitCode, 0);
  EXPECT_TRUE(t.result->outputLeftOpen);
  EXPECT_FALSE(t.result->timedOut);
  EXPECT_LT(t.seconds, 3);
  EXPECT_TRUE(reaped(t.pid));
}

TEST(ChildProcess, OutputPastTheBoundStopsTheChild) {
  auto request = shell("head -c 100000 /dev/zero; sleep 30");
  request.outputLimit = 1000;
  auto t = run(request);
  ASSERT_TRUE(t.result);
  EXPECT_TRUE(t.result->outputTooLarge);
  EXPECT_EQ(t.result->output.size(), 1000u);
  EXPECT_NE(t.result->ending, Ending::exited);
  EXPECT_LT(t.seconds, 3);
  EXPECT_TRUE(reaped(t.pid));
}

TEST(ChildProcess, ALostExitStatusIsNotACleanExit) {
  // With SIGCHLD ignored the kernel reaps children itself, and waitpid fails.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGCHLD, &ignore, &previous);
  auto t = run(shell("exit 0"));
  ::sigaction(SIGCHLD, &previous, nullptr);
  ASSERT_TRUE(t.result);
  EXPECT_EQ(t.result->ending, Ending::unknown);
  EXPECT_EQ(t.result->waitError, ECHILD);
}

TEST(ChildProcess, WhenTheLimitCoversTheOutputOnly) {
  struct Case {
    const char* name;
    const char* script;
    bool timedOut;
    const char* output;
  } cases[] = {
      // Output ended in time; the exit after the limit still counts.
      {"closes then exits", "echo hi; exec >&-; sleep 0.5; exit 0", false, "hi\n"},
      {"output never ends", "echo partial; sleep 30", true, "partial\n"},
      // Output ended, but the tool never exits: bounded all the same.
      {"closes then hangs", "exec >&-; trap '' TERM; while :; do sleep 1; done", true, ""},
  };
  for (const auto& c : cases) {
    auto request = shell(c.script, 300ms);
    request.limitCovers = ChildRequest::LimitCovers::outputEnd;
    request.drainGrace = 1s;
    auto t = run(request);
    ASSERT_TRUE(t.result) << c.name;
    EXPECT_EQ(t.result->timedOut, c.timedOut) << c.name;
    EXPECT_EQ(t.result->output, c.output) << c.name;
    EXPECT_LT(t.seconds, 4) << c.name;
    EXPECT_TRUE(reaped(t.pid)) << c.name;
    if (!c.timedOut) {
      EXPECT_EQ(t.result->ending, Ending::exited) << c.name;
    }
  }
}

}  // namespace child_process_tests
}  // namespace ombrelith::platform
