// Real processes on this machine, read and stopped the way the developer pages
// do it: a coding agent started from a shell with the tools it started, and a
// language server whose editor closed and whose orphan the user's service
// manager adopted.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "Projects/DevTools.h"
#include "Projects/LiveAgentSource.h"
#include "Projects/SignalTerminator.h"

namespace ombrelith::projects {
namespace developer_trial_tests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A folder of links that give real programs the names the pages look for:
// the kernel names a process after the file it was started from.
class NamedPrograms {
 public:
  NamedPrograms() {
    folder_ = fs::temp_directory_path() / ("ombrelith-trial-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  ~NamedPrograms() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::string link(const std::string& name, const fs::path& target) {
    fs::create_symlink(target, folder_ / name);
    return (folder_ / name).string();
  }

 private:
  fs::path folder_;
};

bool eventually(const std::function<bool()>& check, std::chrono::milliseconds limit = 10s) {
  for (auto waited = 0ms; waited < limit; waited += 20ms) {
    if (check()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return check();
}

// Alive and not a zombie.
bool running(pid_t pid) {
  auto basics = ProcessInspector::live().identity(pid);
  return basics && ::kill(pid, 0) == 0 && ::waitpid(pid, nullptr, WNOHANG) == 0;
}

void reapAll() {
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

TEST(DeveloperTrialLive, AnAgentStartedFromAShellIsListedWithWhatItStartedAndStoppedWithIt) {
  if (!fs::exists("/bin/sh") || !fs::exists("/bin/sleep")) GTEST_SKIP() << "needs /bin/sh and /bin/sleep";
  // Orphans of the stop come back here to be reaped instead of lingering as
  // zombies of a process 1 that may not reap.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  NamedPrograms programs;
  const auto agentPath = programs.link("claude", "/bin/sh");

  // A terminal's shell starts each job as a group of its own.
  const pid_t agent = ::fork();
  ASSERT_GE(agent, 0);
  if (agent == 0) {
    ::setpgid(0, 0);
    ::execl(agentPath.c_str(), "claude", "-c", "sleep 300 & sleep 300 & wait", static_cast<char*>(nullptr));
    ::_exit(127);
  }

  LiveAgentSource source;
  std::optional<core::AgentSession> listed;
  ASSERT_TRUE(eventually([&] {
    auto sessions = source.sessions();
    if (!sessions) return false;
    auto found = std::find_if(sessions->begin(), sessions->end(), [&](auto& s) { return s.pid == agent; });
    if (found == sessions->end() || found->processCount < 3) return false;
    listed = *found;
    return true;
  })) << "the agent and its two children were never listed";
  EXPECT_EQ(listed->agent, "Claude Code");
  EXPECT_EQ(listed->processCount, 3);
  EXPECT_FALSE(listed->stopTargets.empty());

  std::vector<pid_t> started;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const auto name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    const auto pid = std::stoi(name);
    if (auto identity = ProcessInspector::live().identity(pid); identity && identity->parentPID == agent)
      started.push_back(pid);
  }
  ASSERT_EQ(started.size(), 2u);

  SignalTerminator terminator({.gracePeriod = 2000ms, .killWait = 1000ms, .checkInterval = 20ms,
                               .afterEscalation = 100ms});
  for (const auto& target : listed->stopTargets) {
    auto outcome = terminator.run({target, core::TerminationMode::quit, core::ReferenceClock::now()});
    ASSERT_TRUE(outcome.has_value());
  }
  EXPECT_TRUE(eventually([&] {
    reapAll();
    return !running(agent) && std::none_of(started.begin(), started.end(), running);
  })) << "something the agent started outlived the stop";
  auto after = source.sessions();
  ASSERT_TRUE(after.has_value());
  EXPECT_TRUE(std::none_of(after->begin(), after->end(), [&](auto& s) { return s.pid == agent; }));
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(DeveloperTrialLive, ALanguageServerWhoseEditorClosedIsLeftBehindAndQuits) {
  if (!fs::exists("/bin/sh") || !fs::exists("/bin/sleep")) GTEST_SKIP() << "needs /bin/sh and /bin/sleep";
  NamedPrograms programs;
  const auto editorPath = programs.link("code", "/bin/sh");
  const auto serverPath = programs.link("clangd", "/bin/sleep");

  // Stands in for the desktop's user service manager: it adopts the orphans
  // of the session's processes, as systemd --user does.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t manager = ::fork();
  ASSERT_GE(manager, 0);
  if (manager == 0) {
    ::close(ready[0]);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    ::prctl(PR_SET_NAME, "systemd");
    const pid_t editor = ::fork();
    if (editor == 0) {
      // The editor starts its language server and closes without it.
      const std::string script = "\"" + serverPath + "\" 300 & echo $! >&" + std::to_string(ready[1]);
      ::execl(editorPath.c_str(), "code", "-c", script.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(ready[1]);
    ::waitpid(editor, nullptr, 0);
    for (;;) {
      if (::waitpid(-1, nullptr, 0) < 0 && errno == ECHILD) ::_exit(0);
    }
  }
  ::close(ready[1]);
  char text[32] = {};
  const auto got = ::read(ready[0], text, sizeof text - 1);
  ::close(ready[0]);
  ASSERT_GT(got, 0);
  const pid_t server = std::atoi(text);
  ASSERT_GT(server, 1);

  LiveDevTools tools;
  std::optional<DevTool> found;
  EXPECT_TRUE(eventually([&] {
    auto scan = tools.scan();
    auto it = std::find_if(scan.begin(), scan.end(), [&](auto& t) { return t.pid == server; });
    if (it == scan.end() || it->parent != std::nullopt) return false;
    found = *it;
    return true;
  })) << "the orphaned language server was not shown as left behind";
  if (found) {
    EXPECT_EQ(found->name, "clangd");
    EXPECT_TRUE(found->isLeftBehind());
  }

  SignalTerminator terminator({.gracePeriod = 2000ms, .killWait = 1000ms, .checkInterval = 20ms,
                               .afterEscalation = 100ms});
  auto outcome = terminator.run(
      {core::TerminationTarget::process(server), core::TerminationMode::quit, core::ReferenceClock::now()});
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->result.terminated, std::vector<std::int32_t>{server});
  int status = 0;
  EXPECT_EQ(::waitpid(manager, &status, 0), manager);  // it ends once its last orphan is reaped
}

}  // namespace developer_trial_tests
}  // namespace ombrelith::projects
