/*
 * Checks the rules that turn processes into development projects: which folder is a project's
 * root, which process groups may be treated as one server, what runtime and activity a server has,
 * and how servers are gathered and sorted. These functions take what they need as arguments,
 * including the file check and the current time, so the cases need no disk and no clock.
 * ActivityTracker is the exception: it remembers when each pid was last busy, and its results
 * depend on the order of observe calls.
 */
#include <gtest/gtest.h>

#include "Projects/ProjectDetection.h"

namespace ombrelith::projects {
namespace project_detection_tests {

using ProjectDetection::ChainMember;

// Stands in for the file system. The returned function owns its set, so it outlives the argument.
// Paths match as exact text, so a lookup with a doubled slash would find nothing.
ProjectDetection::Exists detectionFiles(std::set<std::string> files) {
  return [files = std::move(files)](const std::string& path) { return files.contains(path); };
}

// The stop target and activity are filled in so that the grouping case has to name only what it
// sorts by: ports, memory and, once, the activity.
core::DevServer detectionServer(std::int32_t pid, std::vector<std::uint16_t> ports, std::uint64_t memory,
                                core::ProjectActivity activity = core::ProjectActivity::working()) {
  core::DevServer server;
  server.pid = pid;
  server.ports = std::move(ports);
  server.memoryBytes = memory;
  server.activity = activity;
  server.stopTarget = core::TerminationTarget::process(pid);
  return server;
}

TEST(ProjectDetection, RootWalkStopsBelowHomeAndSlash) {
  auto exists =
      detectionFiles({"/home/demo/package.json", "/home/demo/code/site/.git", "/home/demo/code/site/package.json",
                      "/srv/app/go.mod", "/opt/homebrew/var/app/package.json"});
  // The trailing slash is deliberate: home must be recognised in this form too.
  const std::string home = "/home/demo/";
  EXPECT_FALSE(ProjectDetection::root("/", home, exists));
  EXPECT_FALSE(ProjectDetection::root("/home/demo", home, exists));
  EXPECT_FALSE(ProjectDetection::root("/home/demo/notes", home, exists));  // only the home folder is marked
  // The folder holds a package.json, yet nothing below /opt/homebrew counts as a project.
  EXPECT_FALSE(ProjectDetection::root("/opt/homebrew/var/app", home, exists));
  // The walk climbs from routes through src to the nearest marked folder and collects every marker
  // found there, not just the first.
  auto site = ProjectDetection::root("/home/demo/code/site/src/routes/", home, exists);
  ASSERT_TRUE(site);
  EXPECT_EQ(*site, (ProjectDetection::Root{"/home/demo/code/site", {".git", "package.json"}}));
  EXPECT_EQ(ProjectDetection::root("/home/demo/code/site", home, exists), site);
  EXPECT_EQ(ProjectDetection::root("/srv/app/cmd", home, exists)->path, "/srv/app");
  EXPECT_EQ(ProjectDetection::normalized("/a/b//"), "/a/b");
  EXPECT_EQ(ProjectDetection::normalized("/"), "/");
}

// The second argument is the caller's own group, 77 here. A shell at the front of the chain
// refuses the group, with or without the login dash, but a shell further along does not. A program
// inside an .app bundle refuses it, and so does a name that is neither tool nor shell, such as
// "server" between node and npm. Group 1, the caller's own group and an empty chain are refused as
// well.
TEST(ProjectDetection, DevGroupRule) {
  const std::optional<std::string> none;
  struct Case {
    std::int32_t group;
    std::vector<ChainMember> chain;
    bool expected;
  };
  // The last row repeats a name that passes alone nine times, so there it is the length of the
  // chain that refuses the group.
  const std::vector<Case> cases{
      {500, {{"node", none}}, true},
      {500, {{"zsh", none}}, false},
      {500, {{"-zsh", none}}, false},
      {500, {{"node", "/opt/Editor.app/Contents/node"}}, false},
      {500, {{"node", none}, {"sh", none}, {"npm", none}}, true},
      {500, {{"sh", none}, {"npm", none}}, false},
      {500, {{"node", none}, {"python3.12", none}, {"zsh", none}}, true},
      {500, {{"node", none}, {"server", none}, {"npm", none}}, false},
      {1, {{"node", none}}, false},
      {77, {{"node", none}}, false},  // our own group
      {500, {}, false},
      {500, std::vector<ChainMember>(9, {"node", none}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(ProjectDetection::isDevGroup(c.group, 77, c.chain), c.expected) << c.group;
}

TEST(ProjectDetection, Runtimes) {
  using R = core::DevRuntime;
  const std::set<std::string> both{"go.mod", "Cargo.toml"};
  // Names are compared without regard to case, and a version suffix as in python3.12 is ignored.
  // Without an executable path the process name decides.
  EXPECT_EQ(ProjectDetection::runtime("/usr/local/bin/Node", "x", "/p", {}), R::node);
  EXPECT_EQ(ProjectDetection::runtime(std::nullopt, "python3.12", "/p", {}), R::python);
  EXPECT_EQ(ProjectDetection::runtime("/usr/bin/bunx", "bunx", "/p", {}), R::bun);
  // Build folders in the path decide even when the executable lies outside the project root.
  EXPECT_EQ(ProjectDetection::runtime("/p/target/release/api", "api", "/other", {}), R::rust);
  EXPECT_EQ(ProjectDetection::runtime("/tmp/go-build123/exe/main", "main", "/other", {}), R::go);
  // An unknown program below the root takes its runtime from the root's markers, and go.mod wins
  // over Cargo.toml when both are there.
  EXPECT_EQ(ProjectDetection::runtime("/p/bin/server", "server", "/p", both), R::go);
  EXPECT_EQ(ProjectDetection::runtime("/p/bin/server", "server", "/p", {"Cargo.toml"}), R::rust);
  // php lies outside /p, so the markers say nothing about it.
  EXPECT_EQ(ProjectDetection::runtime("/usr/bin/php", "php", "/p", both), R::other);
}

TEST(ProjectDetection, Activity) {
  const core::Date now = core::dateFromReference(1'000'000);
  auto at = [&](double secondsAgo) { return now - core::ReferenceClock::duration(secondsAgo); };
  const core::Date hourAgo = at(3600);
  // Ten minutes of CPU within an hour keeps the cases that use it away from barelyUsed.
  const core::Duration lots = std::chrono::seconds(600);
  // Two days of uptime with 30 s of CPU outweighs activity a minute ago, so this rule comes before
  // the idle check.
  EXPECT_EQ(ProjectDetection::activity(at(60), at(2 * 86'400), std::chrono::seconds(30), now),
            core::ProjectActivity::barelyUsed());
  EXPECT_EQ(ProjectDetection::activity(at(899), hourAgo, lots, now), core::ProjectActivity::working());
  // An activity time in the future, as after a clock change, counts as working instead of giving
  // negative minutes.
  EXPECT_EQ(ProjectDetection::activity(at(-30), hourAgo, lots, now), core::ProjectActivity::working());
  // Idle begins at exactly 900 s, and minutes round down: 900 / 60 is 15, and 3599 s is still 59.
  EXPECT_EQ(ProjectDetection::activity(at(900), hourAgo, lots, now), core::ProjectActivity::idle(15));
  EXPECT_EQ(ProjectDetection::activity(at(3599), hourAgo, lots, now), core::ProjectActivity::idle(59));
}

TEST(ProjectDetection, CommandText) {
  // The program is cut to its file name, and the home folder at the start of an argument becomes
  // ~.
  EXPECT_EQ(ProjectDetection::command({"/usr/local/bin/node", "/Users/demo/code/site/server.js", "--port", "3000"},
                                      "/Users/demo"),
            "node ~/code/site/server.js --port 3000");
  EXPECT_EQ(ProjectDetection::command({}, "/Users/demo"), "");
}

TEST(ProjectDetection, ProjectsGroupByFolderAndOrderWorkingFirst) {
  auto projects = ProjectDetection::projects({
      {detectionServer(1, {5173}, 100), "/code/web"},
      {detectionServer(2, {3000}, 50), "/code/web"},
      {detectionServer(3, {}, 900, core::ProjectActivity::idle(20)), "/code/big"},
      {detectionServer(4, {8000}, 10), "/code/api"},
      {detectionServer(5, {8001}, 150), "/code/b"},
  });
  std::vector<std::string> names;
  for (const auto& project : projects) names.push_back(project.name);
  // Working projects come first, by total memory from large to small. web adds up to 100 + 50 =
  // 150 and ties with b, so the name decides. big is idle and comes last despite its 900.
  EXPECT_EQ(names, (std::vector<std::string>{"b", "web", "api", "big"}));
  ASSERT_EQ(projects[1].servers.size(), 2u);
  EXPECT_EQ(projects[1].servers[0].pid, 2);  // port 3000 before 5173
  EXPECT_EQ(projects[1].rootPath(), "/code/web");
}

TEST(ActivityTracker, FirstSightBusyAndPruning) {
  auto processes = [](std::vector<std::pair<std::int32_t, double>> rows) {
    std::vector<core::ProcessSample> samples;
    for (auto [pid, cpu] : rows) samples.push_back({.pid = pid, .cpuPercent = cpu});
    return samples;
  };
  const core::Date first = core::dateFromReference(100);
  const core::Date second = core::dateFromReference(200);
  ActivityTracker tracker;
  // The last argument is the core count. A pid seen for the first time is recorded as active at
  // that moment, even at 0 % CPU.
  tracker.observe(processes({{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}), first, 2);
  tracker.observe(processes({{1, 0}, {2, 0.1}, {3, 0.05}}), second, 2);
  EXPECT_EQ(tracker.latestActivity({1}), first);
  // CPU is a share of the whole machine, so it is multiplied by the cores: 0.1 x 2 gives 0.2 % of
  // one core, and 0.05 x 2 gives 0.1 %, too little.
  EXPECT_EQ(tracker.latestActivity({2}), second);  // 0.1 x 2 cores reaches the threshold
  EXPECT_EQ(tracker.latestActivity({3}), first);
  EXPECT_EQ(tracker.lastActive().size(), 5u);  // 5 is not above twice 3
  // The latest time among the pids wins, and unknown ones are ignored. With unknown pids alone
  // there is no answer.
  EXPECT_EQ(tracker.latestActivity({1, 2, 42}), second);
  EXPECT_FALSE(tracker.latestActivity({42}));
  // Five are remembered and two are live: 5 is above 4, so the ended ones are dropped. Until then
  // a vanished pid keeps its time.
  tracker.observe(processes({{1, 0}, {2, 0}}), second, 1);
  EXPECT_EQ(tracker.lastActive().size(), 2u);
  tracker.observe({}, second, 1);
  EXPECT_TRUE(tracker.lastActive().empty());
}

// An idle server's timer wakes it every half second: its tiny CPU reaches
// the kernel's 10 ms clock tick now and then, and that one tick in a second
// reads as 1 % of a core. It stays idle; two ticks or more are work.
TEST(ActivityTracker, OneClockTickInASecondIsNoActivity) {
  const core::Date start = core::dateFromReference(1000);
  ActivityTracker tracker;
  tracker.observe({{.pid = 7, .cpuPercent = 0}}, start, 4);
  // 0.25 x 4 is 1 % of a core, above the 0.2 % that counted over 100 s in the case before. The
  // length of the interval therefore matters: 0.2 % of 100 s is 200 ms of work, while 1 % of 1 s
  // is a single tick.
  tracker.observe({{.pid = 7, .cpuPercent = 0.25}}, start + std::chrono::seconds(1), 4);  // 10 ms in 1 s
  EXPECT_EQ(tracker.latestActivity({7}), start);
  tracker.observe({{.pid = 7, .cpuPercent = 0.5}}, start + std::chrono::seconds(2), 4);  // 20 ms in 1 s
  EXPECT_EQ(tracker.latestActivity({7}), start + std::chrono::seconds(2));
}

}  // namespace project_detection_tests
}  // namespace ombrelith::projects
