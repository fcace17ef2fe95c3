/*
 * Runs ProjectMonitor against a made-up process tree, from snapshot to finished project list. The
 * fixture fills the tree with two real servers and a set of processes that must be left out, each
 * for its own reason. A case picks a fixed time, builds a monitor, feeds it snapshots through
 * update and reads projects. Snapshots carry pids, app membership and CPU load; working folders,
 * ports, memory and command lines come from the tree through the inspector.
 */
#include <gtest/gtest.h>

#include "FakeProcessTree.h"
#include "Projects/ProjectMonitor.h"

namespace ombrelith::projects {
namespace project_monitor_tests {

using testing::FakeDescriptor;
using testing::FakeProcess;
using testing::FakeProcessTree;

// The cases set their clocks relative to this moment, 1000 s or three days later, and so choose
// how long the processes have been up.
constexpr double monitorBootUnix = 1700000000;

core::Date monitorUnixDate(double seconds) { return core::ReferenceClock::fromUnixSeconds(seconds); }

// A process of the fixture that listens on the given ports.
FakeProcess monitorProcess(int pid, std::string comm, int parent, int group, std::string exe, std::string cwd,
                           std::vector<std::uint16_t> ports, std::uint64_t rssKB = 1024) {
  FakeProcess process;
  process.pid = pid;
  process.comm = std::move(comm);
  process.parentPID = parent;
  process.processGroup = group;
  process.exe = std::move(exe);
  process.cwd = std::move(cwd);
  // exe was moved into the process above, so it is read back from there. With /usr/bin/node the
  // command text becomes "node --port".
  process.arguments = {*process.exe, "--port"};
  process.rssAnonKB = rssKB;
  // One second of CPU at the usual 100 ticks per second: little enough for a server up for days to
  // count as barely used.
  process.userTicks = 100;
  process.descriptors = std::vector<FakeDescriptor>{{0, "/dev/null", 0100000}};
  // Inodes follow from the pid so that sockets of different processes don't mix: process 101 gets
  // 1011 and 1012 for its two ports. Up to ten ports stay clear of the next pid's numbers.
  std::uint64_t inode = static_cast<std::uint64_t>(pid) * 10;
  for (auto port : ports) {
    char local[32];
    // The table holds ports as four hexadecimal digits, so 3000 is written 0BB8. The zero peer and
    // state 0A mark the row as a listener.
    std::snprintf(local, sizeof local, "00000000:%04X", port);
    process.tcp += FakeProcessTree::inetRow(local, "00000000:0000", "0A", ++inode);
    // Descriptor 0 is taken by /dev/null, so the current size is the next free number, and the
    // first socket gets 1.
    process.descriptors->push_back(
        {static_cast<int>(process.descriptors->size()), "socket:[" + std::to_string(inode) + "]", 02});
  }
  return process;
}

class ProjectMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.add(monitorProcess(50, "zsh", 1, 50, "/usr/bin/zsh", "/home/demo", {}));
    // Leads group 99 but listens on nothing. Its memory still counts for the server that the group
    // forms.
    tree.add(monitorProcess(99, "npm", 50, 99, "/usr/bin/node", "/home/demo/code/site", {}, 2048));
    tree.add(monitorProcess(100, "node", 99, 99, "/usr/bin/node", "/home/demo/code/site/src", {3000}, 4096));
    // A second member of the same group, working in another project.
    tree.add(monitorProcess(101, "node", 99, 99, "/usr/bin/node", "/srv/api", {3001, 3000}, 512));
    // Started from the shell in the shell's group: stopped alone.
    tree.add(monitorProcess(201, "server", 50, 50, "/srv/api/target/debug/server", "/srv/api", {8080}, 8192));
    // Left out from here on: a program inside an .app bundle, one without ports, one whose only
    // marked folder is the home folder, one that belongs to the system app, and the monitor's own
    // process.
    tree.add(monitorProcess(300, "node", 1, 300, "/opt/Editor.app/Contents/node", "/srv/api", {9000}));
    tree.add(monitorProcess(301, "node", 1, 301, "/usr/bin/node", "/srv/api", {}));
    tree.add(monitorProcess(302, "node", 1, 302, "/usr/bin/node", "/home/demo", {9001}));
    tree.add(monitorProcess(303, "postgres", 1, 303, "/usr/bin/postgres", "/srv/api", {5432}));
    tree.add(monitorProcess(400, "ombrelith", 1, 400, "/usr/bin/ombrelith", "/srv/api", {9100}));
  }

  ProjectMonitor makeMonitor(core::Date now) {
    // Both 400s match the pid and group of the ombrelith process in SetUp. The home folder carries
    // a .git here, so process 302 would become a project if home were accepted as a root.
    ProjectMonitor::Environment environment{"/home/demo", 400, 400, [](const std::string& path) {
                                              return path == "/home/demo/code/site/package.json" ||
                                                     path == "/srv/api/Cargo.toml" || path == "/home/demo/.git";
                                            }};
    return ProjectMonitor([now] { return now; }, inspector, environment);
  }

  core::Snapshot snapshot(core::Date at, double cpu = 0) const {
    core::Snapshot taken;
    taken.at = at;
    // The four entries give the core count, by which the monitor can relate a machine-wide share
    // to a single core.
    taken.system.cpu.perCorePercent = {0, 0, 0, 0};
    for (int pid : {50, 99, 100, 101, 201, 300, 301, 302, 400})
      taken.processes.push_back({.pid = pid, .app = "terminal", .name = "p", .cpuPercent = cpu});
    // Only this process sits in the app whose kind is system. The rest share "terminal" and have
    // to be sorted out by the other rules.
    taken.processes.push_back({.pid = 303, .app = "system", .name = "postgres"});
    core::AppAggregate system;
    system.app.id = "system";
    system.app.kind = core::AppIdentity::Kind::system;
    taken.apps.push_back(system);
    return taken;
  }

  // Must stay declared before inspector: members are initialised in this order, and inspector
  // takes its roots from the tree.
  FakeProcessTree tree;
  ProcessInspector inspector{tree.roots()};
};

TEST_F(ProjectMonitorTest, NothingBeforeTheFirstSnapshot) {
  auto monitor = makeMonitor(monitorUnixDate(monitorBootUnix + 1000));
  // The list is present but empty, so "nothing seen yet" is not reported as a failure.
  EXPECT_EQ(monitor.projects(), std::vector<core::Project>{});
}

TEST_F(ProjectMonitorTest, ServersGatherIntoProjectsWithTheirStopScopes) {
  const core::Date now = monitorUnixDate(monitorBootUnix + 1000);
  auto monitor = makeMonitor(now);
  monitor.update(snapshot(now));
  auto projects = monitor.projects();
  ASSERT_TRUE(projects);
  ASSERT_EQ(projects->size(), 2u);

  // Picked by name, so that a wrong order fails just the check at the end of the case.
  const auto& site = (*projects)[0].name == "site" ? (*projects)[0] : (*projects)[1];
  const auto& api = (*projects)[0].name == "api" ? (*projects)[0] : (*projects)[1];
  EXPECT_EQ(site.rootPath(), "/home/demo/code/site");
  ASSERT_EQ(site.servers.size(), 1u);
  const auto& group = site.servers[0];
  // The server is shown as process 100, which listens, not as the group's leader 99, which
  // doesn't.
  EXPECT_EQ(group.pid, 100);
  // The ports of all members are merged: 3000 from one and 3001, 3000 from the other give each
  // number once, in rising order.
  EXPECT_EQ(group.ports, (std::vector<std::uint16_t>{3000, 3001}));
  // One stop ends npm and both node processes. Process 101 works in /srv/api, yet it stays with
  // this group and adds no server to the api project.
  EXPECT_EQ(group.stopTarget, core::TerminationTarget::processGroup(99));
  EXPECT_EQ(group.memoryBytes, (2048u + 4096u + 512u) * 1024u);
  EXPECT_EQ(group.runtime, core::DevRuntime::node);
  EXPECT_EQ(group.command, "node --port");
  EXPECT_EQ(group.activity, core::ProjectActivity::working());

  ASSERT_EQ(api.servers.size(), 1u);
  const auto& alone = api.servers[0];
  EXPECT_EQ(alone.pid, 201);
  // Its group 50 is led by zsh, so stopping the whole group would take the user's shell with it.
  EXPECT_EQ(alone.stopTarget, core::TerminationTarget::process(201));
  EXPECT_EQ(alone.memoryBytes, 8192u * 1024u);
  EXPECT_EQ(alone.runtime, core::DevRuntime::rust);
  // Larger memory first among working projects.
  EXPECT_EQ((*projects)[0].name, "api");
}

TEST_F(ProjectMonitorTest, AnUnchangedSnapshotIsNotTakenInAgain) {
  const core::Date start = monitorUnixDate(monitorBootUnix + 1000);
  const core::Date later = start + std::chrono::seconds(2000);
  auto monitor = makeMonitor(later);
  monitor.update(snapshot(start, 50));
  monitor.update(snapshot(later, 50));  // the same processes: ignored
  auto projects = monitor.projects();
  ASSERT_TRUE(projects && !projects->empty());
  // Activity stays at the first sighting, and 2000 s / 60 rounds down to 33 minutes. Had the
  // second snapshot been taken in, its 50 % load would have made the server working.
  EXPECT_EQ(projects->front().servers[0].activity, core::ProjectActivity::idle(33));
}

TEST_F(ProjectMonitorTest, AServerUpForDaysOnLittleCPUIsBarelyUsed) {
  const core::Date now = monitorUnixDate(monitorBootUnix + 3 * 86'400);
  auto monitor = makeMonitor(now);
  monitor.update(snapshot(now));
  auto projects = monitor.projects();
  ASSERT_TRUE(projects && !projects->empty());
  // The processes were first seen just now, which alone would read as working. Long uptime with a
  // second of CPU takes precedence.
  for (const auto& project : *projects) EXPECT_EQ(project.activity(), core::ProjectActivity::barelyUsed());
}

}  // namespace project_monitor_tests
}  // namespace ombrelith::projects
