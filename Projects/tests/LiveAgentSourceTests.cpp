/*
 * Runs the agent source against a made-up process table, with awake time, wall time and folder
 * lookups supplied by the fixture. A test changes the table or moves the clocks, calls the source
 * again and compares the sessions it returns. CPU shares need two calls on one source, because the
 * first call only leaves the baseline for the second. The remaining tests cover how command names
 * or a snapshot's names lead to an agent, which targets stop it and how a working directory
 * becomes a project name.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "Core/Records/Snapshot.h"
#include "FakeProcessTree.h"
#include "Projects/LiveAgentSource.h"

namespace ombrelith::projects {
namespace live_agent_source_tests {

using testing::FakeProcess;
using testing::FakeProcessTree;

// The fake table holds start and CPU times in clock ticks, so seconds are scaled by the rate of
// the machine running the tests. At 100 ticks a second, a start of 20 s becomes 2000 ticks.
const long agentTicksPerSecond = ::sysconf(_SC_CLK_TCK);

// Builds one row of the table. Processes made here share a working directory inside a worktree of
// shop and 1000 KB of anonymous memory, so expected sums follow from the process count alone.
// Without an exe the row has only its command name to be recognised by, as with the claude
// process.
FakeProcess agentProcess(int pid, std::string comm, int parent, int group, std::uint64_t startSeconds,
                         std::optional<std::string> exe = std::nullopt) {
  FakeProcess process;
  process.pid = pid;
  process.comm = std::move(comm);
  process.parentPID = parent;
  process.processGroup = group;
  process.startTicks = startSeconds * agentTicksPerSecond;
  process.exe = std::move(exe);
  process.cwd = "/home/demo/src/shop/.claude/worktrees/fix-login/api";
  process.rssAnonKB = 1000;
  process.arguments = {process.comm};
  return process;
}

// Holds the table and both clocks that a source reads through its environment. The inspector is
// built from the tree's roots, so the tree has to be declared before it.
class LiveAgentSourceTest : public ::testing::Test {
 protected:
  // Plants one Claude Code session under a shell: 500 is the agent, 501 and 502 are its children.
  // Pid 600 is an agent by name but belongs to uid 0, so it must stay out of the results for uid
  // 1000.
  void SetUp() override {
    tree.add(agentProcess(400, "zsh", 1, 400, 10, "/usr/bin/zsh"));
    tree.add(agentProcess(500, "claude", 400, 500, 20));
    tree.add(agentProcess(501, "node", 500, 500, 20, "/usr/bin/node"));
    tree.add(agentProcess(502, "cargo", 500, 777, 20, "/usr/bin/cargo"));  // moved to a group of its own
    auto foreign = agentProcess(600, "codex", 1, 600, 20);
    foreign.uid = 0;  // another user's agent
    tree.add(foreign);
  }

  // The 8 is the processor count that CPU shares are divided by. The last three entries are
  // callbacks into the fixture, so a test can move awake or wall after the source is built and the
  // next call sees the new time.
  LiveAgentSource::Environment environment() {
    return {1000,
            1,
            8,
            "/home/demo",
            [](const std::string& path) { return path == "/home/demo/src/shop/.git"; },
            [this] { return awake; },
            [this] { return wall; }};
  }

  // Replaces the row of the same pid, removing the old one first. It also serves for a pid that is
  // not in the table yet, as one snapshot case does with 700.
  void rewrite(FakeProcess process) {
    tree.remove(process.pid);
    tree.add(process);
  }

  FakeProcessTree tree;
  ProcessInspector inspector{tree.roots()};
  core::Duration awake = std::chrono::seconds(1000);
  // The 100 s offset is the point that start seconds are compared with: a process started at 20 or
  // 30 is older than the first call, one started at 150 is newer.
  core::Date wall = core::ReferenceClock::fromUnixSeconds(1700000000 + 100);
};

TEST_F(LiveAgentSourceTest, SharesSinceThePreviousCallAndBusiestChildren) {
  LiveAgentSource source(inspector, environment());
  auto first = source.sessions();
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), 1u);
  const auto& session = first->front();
  EXPECT_EQ(session.agent, "Claude Code");
  EXPECT_EQ(session.pid, 500);
  EXPECT_EQ(session.processCount, 3);
  // No earlier call exists to measure against, so the share is zero whatever CPU time the
  // processes have already used.
  EXPECT_EQ(session.cpuPercent, 0);
  // Three processes of 1000 KB each make 3,072,000 bytes.
  EXPECT_EQ(session.memoryBytes, 3u * 1000 * 1024);
  EXPECT_EQ(session.project, "shop");
  EXPECT_EQ(session.directory, "/home/demo/src/shop/.claude/worktrees/fix-login/api");
  // Stopping group 500 reaches the agent and node, which share it. Cargo sits in group 777, so a
  // signal to group 500 would miss it and it needs a target of its own.
  EXPECT_EQ(session.stopTargets, (std::vector<core::TerminationTarget>{core::TerminationTarget::processGroup(500),
                                                                       core::TerminationTarget::process(502)}));

  // Two seconds later the node child used one CPU-second, the cargo child
  // kept still, and a new child started in the meantime used half a second.
  auto busy = agentProcess(501, "node", 500, 500, 20, "/usr/bin/node");
  busy.userTicks = agentTicksPerSecond;
  rewrite(busy);
  // This pid has no baseline, but its start at 150 lies after the first call, so its whole CPU
  // time counts as used since then.
  auto fresh = agentProcess(503, "rustc", 502, 777, 150, "/usr/bin/rustc");
  fresh.userTicks = agentTicksPerSecond / 2;
  tree.add(fresh);
  // Both clocks move together, giving the two-second interval that the CPU time is divided by.
  awake += std::chrono::seconds(2);
  wall += std::chrono::seconds(2);
  auto second = source.sessions();
  ASSERT_TRUE(second);
  ASSERT_EQ(second->size(), 1u);
  // One CPU-second over 2 s on 8 processors is 1 / 2 / 8 = 6.25 percent, and half a second is
  // 3.125 percent.
  EXPECT_NEAR(second->front().cpuPercent, 6.25 + 3.125, 1e-9);
  // Ordered by CPU used, largest first. Cargo did nothing in the interval and is left out.
  EXPECT_EQ(second->front().busiestChildren, (std::vector<std::string>{"node", "rustc"}));
  EXPECT_EQ(second->front().processCount, 4);
}

TEST_F(LiveAgentSourceTest, AReusedPidStartsFromNothingNotFromTheOldProcess) {
  LiveAgentSource source(inspector, environment());
  auto busy = agentProcess(501, "node", 500, 500, 20, "/usr/bin/node");
  // Gives the old process 100 CPU-seconds before the first call. Matching by pid alone would later
  // compute 5 - 100 = -95 seconds.
  busy.userTicks = 100 * agentTicksPerSecond;
  rewrite(busy);
  ASSERT_TRUE(source.sessions());
  // The pid now names a process that started before the previous call (so
  // it has no baseline) with less CPU than the old one.
  auto reused = agentProcess(501, "node", 500, 500, 30, "/usr/bin/node");
  reused.userTicks = 5 * agentTicksPerSecond;
  rewrite(reused);
  awake += std::chrono::seconds(2);
  wall += std::chrono::seconds(2);
  auto second = source.sessions();
  ASSERT_TRUE(second && !second->empty());
  // The 5 seconds the new process has used may predate the first call, so they are not charged to
  // this interval. The other processes stayed idle, which leaves the total at zero.
  EXPECT_EQ(second->front().cpuPercent, 0);
}

// A table is read in full only when some command name of the user's can
// make an agent; a runtime whose name the kernel cut still counts.
TEST_F(LiveAgentSourceTest, CommandNamesDecideWhetherTheTableIsReadAndCutRuntimeNamesStillCount) {
  LiveAgentSource source(inspector, environment());
  // With 500 turned into a shell and 501 into sleep, the only agent name left is codex, owned by
  // uid 0.
  rewrite(agentProcess(500, "zsh", 400, 500, 20, "/usr/bin/zsh"));
  rewrite(agentProcess(501, "sleep", 500, 500, 20, "/usr/bin/sleep"));
  auto none = source.sessions();  // the other user's agent is none of ours
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  // Linux keeps at most 15 characters of a command name, so node-runtime-launcher shows up as
  // node-runtime-la. The name only makes the process a candidate; the @openai/codex folder in its
  // executable path is what tells Codex.
  tree.add(agentProcess(700, "node-runtime-la", 400, 700, 90, "/opt/@openai/codex/node-runtime-launcher"));
  auto found = source.sessions();
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(found->front().agent, "Codex");
  EXPECT_EQ(found->front().pid, 700);
}

// Given the snapshot just taken, the source judges its processes by the
// names the snapshot shows and reads the stat files of the others only; the
// sessions it finds are those the stat files alone give.
TEST_F(LiveAgentSourceTest, ASnapshotsNamesStandInForTheStatFilesOfItsProcesses) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> shown;  // the snapshot's pids and names
    std::vector<FakeProcess> changed;                // rewritten in the table since
    std::vector<int> gone;                           // ended since
    std::vector<std::int32_t> roots;
  };
  // A child with a plain name, used to overwrite the fixture's node and cargo so that they cannot
  // point to an agent.
  const auto quiet = [](int pid, int parent) { return agentProcess(pid, "sleep", parent, 500, 20); };
  // The cases set the snapshot against the table in different ways: equal to it, older than a
  // newly started agent, free of agent names except another user's, showing a full name where the
  // table has a cut one, and still showing an agent that has ended. In the last case the name
  // claude alone must not produce a session.
  const std::vector<Case> cases{
      {"the snapshot shows the table", {{400, "zsh"}, {500, "claude"}, {501, "node"}, {502, "cargo"}}, {}, {}, {500}},
      {"an agent started after the snapshot", {{400, "zsh"}, {600, "codex"}}, {}, {}, {500}},
      {"only another user's agent among plain names",
       {{400, "zsh"}, {500, "zsh"}, {501, "sleep"}, {502, "sleep"}, {600, "codex"}},
       {agentProcess(500, "zsh", 400, 500, 20), quiet(501, 500), quiet(502, 500)},
       {},
       {}},
      {"a cut runtime name shown rebuilt",
       {{400, "zsh"}, {600, "codex"}, {700, "node-runtime-launcher"}},
       {quiet(501, 400),
        agentProcess(700, "node-runtime-la", 400, 700, 90, "/opt/@openai/codex/node-runtime-launcher")},
       {500, 502},
       {700}},
      {"an agent gone since the snapshot", {{400, "zsh"}, {500, "claude"}, {600, "codex"}}, {}, {500, 501, 502}, {}},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.what);
    for (const auto& process : one.changed) rewrite(process);
    for (int pid : one.gone) tree.remove(pid);
    // Only pid and name are filled in, so the agent's other details have to come from the process
    // table.
    core::Snapshot recent;
    for (const auto& [pid, name] : one.shown) {
      core::ProcessSample sample;
      sample.pid = pid;
      sample.name = name;
      recent.processes.push_back(sample);
    }
    // Each path gets a new source, so neither has a baseline from an earlier call and the sessions
    // can be compared whole, CPU share included.
    LiveAgentSource given(inspector, environment());
    LiveAgentSource alone(inspector, environment());
    auto found = given.sessionsAmong(recent);
    auto read = alone.sessions();
    ASSERT_TRUE(found && read);
    std::vector<std::int32_t> roots;
    for (const auto& session : *found) roots.push_back(session.pid);
    EXPECT_EQ(roots, one.roots);
    EXPECT_EQ(*found, *read);
    // Back to the fixture's table for the next case.
    for (int pid : {400, 500, 501, 502, 600, 700}) tree.remove(pid);
    // The table has to be emptied first, since SetUp adds the fixture's pids again without
    // removing them.
    SetUp();
  }
}

// The executable path runs through an .app folder, so the agent is not stopped by its process
// group, as it is in the first test. The root and its child get one target each, the root first.
TEST_F(LiveAgentSourceTest, AnAgentInsideAnAppIsStoppedProcessByProcess) {
  LiveAgentSource source(inspector, environment());
  core::AgentDetection::Entry root{500, 400, "claude", "/opt/Editor.app/Contents/MacOS/claude", {}};
  EXPECT_EQ(source.stopTargets(root, {{501, 500, "node", std::nullopt, {}}}),
            (std::vector<core::TerminationTarget>{core::TerminationTarget::process(500),
                                                  core::TerminationTarget::process(501)}));
}

// The worktree path resolves to shop, the folder holding the .git marker, and not to fix-login or
// api. For a path outside the home folder the lookup throws if called, which proves that such
// folders are named without a marker search. With no marker found the last folder names the
// project, and a trailing slash does not leave that name empty.
TEST(LiveAgentProjectName, WorktreesMarkersAndPlainFolders) {
  auto exists = [](const std::string& path) { return path == "/Users/demo/src/shop/.git"; };
  EXPECT_EQ(LiveAgentSource::projectName("/Users/demo/src/shop/.claude/worktrees/fix-login/api", "/Users/demo", exists),
            "shop");
  EXPECT_EQ(LiveAgentSource::projectName("/opt/homebrew/var/mysql", "/Users/demo",
                                         [](const std::string&) -> bool { throw std::logic_error("asked"); }),
            "mysql");
  EXPECT_EQ(LiveAgentSource::projectName("/Users/demo/notes/drafts", "/Users/demo", exists), "drafts");
  EXPECT_EQ(LiveAgentSource::projectName("/Users/demo/", "/Users/demo", exists), "demo");
}

}  // namespace live_agent_source_tests
}  // namespace ombrelith::projects
