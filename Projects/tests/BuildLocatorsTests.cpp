/*
 * Checks how running compilers and test tools are traced to the projects they work in, using a
 * made-up process tree. A test fills the tree, hands a locator the tree's roots and a
 * project-naming rule, then passes it snapshots that list which pids are running. The naming rule
 * counts its file lookups, which lets a test prove that a second pass reads nothing again.
 */
#include <gtest/gtest.h>

#include "FakeProcessTree.h"
#include "Projects/BuildLocators.h"

namespace ombrelith::projects {
namespace build_locators_tests {

using testing::FakeProcess;
using testing::FakeProcessTree;

// Without arguments the process gets its own name as the only one, as a program started plainly
// would.
FakeProcess locatorProcess(int pid, std::string comm, int parent, std::string cwd,
                           std::vector<std::string> arguments = {}) {
  FakeProcess process;
  process.pid = pid;
  process.comm = std::move(comm);
  process.parentPID = parent;
  process.cwd = std::move(cwd);
  // Has to read process.comm, because the parameter comm was moved from above.
  process.arguments = arguments.empty() ? std::vector<std::string>{process.comm} : std::move(arguments);
  return process;
}

// CPU and memory are fixed at 12 and 7, the figures expected again in the located compiler.
core::Snapshot locatorSnapshot(std::vector<std::pair<std::int32_t, std::string>> processes) {
  core::Snapshot snapshot;
  for (auto& [pid, name] : processes)
    snapshot.processes.push_back({.pid = pid, .app = "terminal", .name = name, .cpuPercent = 12, .footprintBytes = 7});
  return snapshot;
}

struct LocatorFixture {
  FakeProcessTree tree;
  int lookups = 0;
  // The callback holds this, so the fixture has to outlive the locator it is given to. Only two
  // marker files exist for it, which makes app and web the only marked projects.
  ProjectNaming naming() {
    return {"/home/demo", [this](const std::string& path) {
              ++lookups;
              return path == "/home/demo/app/.git" || path == "/home/demo/web/package.json";
            }};
  }
};

TEST(PathText, StandardizedAndAppended) {
  EXPECT_EQ(standardizedPath("/Users/demo/app/./Tests/"), "/Users/demo/app/Tests");
  EXPECT_EQ(standardizedPath("/a//b/../c"), "/a/c");
  // Going up from the root stays at the root.
  EXPECT_EQ(standardizedPath("/../.."), "/");
  EXPECT_EQ(appendingPathComponent("/Users/demo/app", "Tests"), "/Users/demo/app/Tests");
  // An empty base adds no leading slash, so the result stays relative.
  EXPECT_EQ(appendingPathComponent("", "Tests"), "Tests");
}

TEST(CompilerLocator, SkippedFolders) {
  const std::string home = "/home/demo";
  EXPECT_TRUE(CompilerLocator::isSkipped("/home/demo/.cargo/registry", home));
  EXPECT_TRUE(CompilerLocator::isSkipped("/home/demo/go/pkg/mod/x", home));
  EXPECT_TRUE(CompilerLocator::isSkipped("/home/demo/app/node_modules/pkg", home));
  EXPECT_FALSE(CompilerLocator::isSkipped("/home/demo/app", home));
}

TEST(CompilerLocator, ProjectsOncePerPidAndFolder) {
  LocatorFixture fixture;
  fixture.tree.add(locatorProcess(10, "rustc", 1, "/home/demo/app/src"));
  fixture.tree.add(locatorProcess(11, "cc1", 1, "/home/demo/app/src"));
  fixture.tree.add(locatorProcess(12, "clang", 1, "/home/demo"));
  fixture.tree.add(locatorProcess(13, "rustc", 1, "/home/demo/.cargo/registry"));
  fixture.tree.add(locatorProcess(14, "cc", 1, "/home/demo/app/node_modules/pkg"));
  fixture.tree.add(locatorProcess(15, "node", 1, "/home/demo/app"));
  CompilerLocator locator(ProcessInspector(fixture.tree.roots()), fixture.naming());

  // An ordinary program is no compiler, so nothing is located.
  EXPECT_TRUE(locator.locate(locatorSnapshot({{15, "node"}})).empty());
  // Six processes go in and five come out: node is dropped from the middle and the rest keep their
  // order, which the indexes below rely on.
  auto snapshot = locatorSnapshot({{10, "rustc"}, {15, "node"}, {11, "cc1"}, {12, "clang"}, {13, "rustc"}, {14, "cc"}});
  auto located = locator.locate(snapshot);
  ASSERT_EQ(located.size(), 5u);
  // The process works in app/src, but the marker is one folder up, so the search climbs to app.
  EXPECT_EQ(located[0], (core::CompilerProcess{10, "rustc", "app", 12, 7}));
  EXPECT_EQ(located[1].project, "app");
  // Pid 12 works in the home folder itself, 13 in a package registry and 14 under node_modules.
  // They are still listed as compilers, just without a project.
  EXPECT_FALSE(located[2].project);
  EXPECT_FALSE(located[3].project);
  EXPECT_FALSE(located[4].project);
  const int lookups = fixture.lookups;
  EXPECT_GT(lookups, 0);

  // A compiler that moves keeps its first project, read once.
  fixture.tree.remove(10);
  fixture.tree.add(locatorProcess(10, "rustc", 1, "/srv/elsewhere"));
  EXPECT_EQ(locator.locate(snapshot)[0].project, "app");
  EXPECT_EQ(fixture.lookups, lookups);
}

// Pid 31 runs inside pid 30 in the same folder and is folded into it. Pid 50 runs npm too, but
// installs instead of testing, so it is no run.
TEST(TestRunLocator, OutermostRunsWithMergedFlagsAndProjects) {
  LocatorFixture fixture;
  fixture.tree.add(locatorProcess(30, "npm", 1, "/home/demo/web", {"npm", "test"}));
  fixture.tree.add(locatorProcess(31, "node", 30, "/home/demo/web", {"node", "node_modules/.bin/jest", "--watch"}));
  fixture.tree.add(locatorProcess(40, "pytest", 30, "/srv/other", {"pytest"}));
  fixture.tree.add(locatorProcess(50, "npm", 1, "/home/demo/web", {"npm", "install"}));
  // The package path is relative, so it has to be joined to the working folder and tidied before
  // the project is looked up.
  fixture.tree.add(locatorProcess(60, "swift-test", 1, "/home/demo/app", {"swift-test", "--package-path", "./Tests/"}));
  TestRunLocator locator(ProcessInspector(fixture.tree.roots()), fixture.naming());

  auto runs =
      locator.locate(locatorSnapshot({{30, "npm"}, {31, "node"}, {40, "pytest"}, {50, "npm"}, {60, "swift-test"}}));
  // Sorting by pid keeps the checks below free of the order the locator returns.
  std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].pid, 30);
  EXPECT_EQ(runs[0].tool, "npm test");
  EXPECT_EQ(runs[0].project, "web");
  EXPECT_TRUE(runs[0].isWatching);  // from the nested jest
  EXPECT_EQ(runs[1].pid, 40);       // works in another folder: a run of its own
  EXPECT_EQ(runs[1].project, "other");
  EXPECT_EQ(runs[2].pid, 60);
  EXPECT_EQ(runs[2].project, "app");  // /home/demo/app/Tests, marked above
  // All five pids are remembered, the install and the nested run included.
  EXPECT_EQ(locator.knownCount(), 5u);

  // Pids that leave the snapshot are forgotten, so the memory does not grow with each process that
  // ever ran.
  EXPECT_TRUE(locator.locate(locatorSnapshot({})).empty());
  EXPECT_EQ(locator.knownCount(), 0u);
}

}  // namespace build_locators_tests
}  // namespace ombrelith::projects
