/*
 * Checks how running processes are recognised as developer tools and turned into an ordered list.
 * The recognition test feeds names and arguments straight to the rules, while the scan test fills
 * a fake process tree, hands its roots to a ProcessInspector and reads back the rows a
 * LiveDevTools scan makes of it. The tree has to be complete before the scan. Rows are checked by
 * position, because their order is part of the result.
 */
#include <gtest/gtest.h>

#include "FakeProcessTree.h"
#include "Projects/DevTools.h"
#include "Testing/RecordChecks.h"

namespace ombrelith::projects {
namespace dev_tools_tests {

using testing::FakeProcess;
using testing::FakeProcessTree;
using Kind = DevTool::Kind;

struct RecognitionCase {
  std::string name;
  std::vector<std::string> arguments;
  // Empty when the process must not be taken for a tool; otherwise both the shown name and the
  // kind have to match.
  std::optional<DevToolRules::Recognised> expected;
};

TEST(DevToolRules, RecognisesToolsByNameArgumentsAndWatchFlags) {
  const std::string tsserver = "/opt/Editor/resources/app/extensions/node_modules/typescript/lib/tsserver.js";
  // The watch flag decides differently per tool. Jest and webpack count only with it (webpack also
  // as -w), Vitest counts unless it is given "run", and "run" together with --watch counts again.
  // A language server is recognised with or without the flag.
  const std::vector<RecognitionCase> cases = {
      {"rust-analyzer", {}, {{"rust-analyzer", Kind::languageServer}}},
      {"cargo-watch", {}, {{"cargo watch", Kind::watcher}}},
      {"node", {"node", tsserver}, {{"TypeScript server", Kind::languageServer}}},
      {"node", {tsserver}, std::nullopt},  // the program itself is not looked at
      {"node", {"node", "/p/_tsserver_worker.js"}, {{"TypeScript server", Kind::languageServer}}},
      {"node", {"node", "/p/node_modules/.bin/jest"}, std::nullopt},
      {"node", {"node", "/p/node_modules/.bin/jest", "--watch"}, {{"Jest", Kind::testRunner}}},
      {"node", {"node", "/p/node_modules/.bin/jest@29"}, std::nullopt},
      {"node", {"node", "/p/node_modules/vitest/vitest.mjs", "run"}, std::nullopt},
      {"node", {"node", "/p/node_modules/vitest/vitest.mjs"}, {{"Vitest", Kind::testRunner}}},
      {"node", {"node", "/p/node_modules/vitest/vitest.mjs", "run", "--watch"}, {{"Vitest", Kind::testRunner}}},
      {"node", {"node", "/p/majestic/cli.js", "--watch"}, std::nullopt},  // short needles match whole pieces only
      {"node", {"node", tsserver, "--watch"}, {{"TypeScript server", Kind::languageServer}}},
      {"node", {"node", "/p/basedpyright-langserver"}, {{"basedpyright", Kind::languageServer}}},
      {"tsc", {"tsc", "--watch"}, {{"tsc --watch", Kind::watcher}}},
      {"node", {"node", "/p/node_modules/.bin/webpack", "-w"}, {{"webpack --watch", Kind::watcher}}},
      {"node", {"node", "/p/node_modules/.bin/webpack"}, std::nullopt},
      {"Code Helper (Plugin)",
       {"Code Helper (Plugin)", "/x/eslintServer.js"},
       {{"ESLint server", Kind::languageServer}}},
      {"bash", {"bash", "/p/tsserver.js", "--watch"}, std::nullopt},  // not a host: arguments never count
      {"python3.12", {"python3.12", "-m", "pylsp"}, {{"Python LSP server", Kind::languageServer}}},
  };
  for (const auto& c : cases) {
    // Some cases have no arguments or just the program, so the second argument is read only when
    // there is one.
    SCOPED_TRACE(c.name + " " + (c.arguments.size() > 1 ? c.arguments[1] : ""));
    EXPECT_EQ(DevToolRules::tool(c.name, c.arguments), c.expected);
  }
  // A plain Jest run is a test run even though the rules above do not list it as a tool. As there,
  // the first argument is skipped: Jest in that place proves nothing.
  EXPECT_TRUE(DevToolRules::isTestRun({"node", "/p/node_modules/.bin/jest"}));
  EXPECT_FALSE(DevToolRules::isTestRun({"/p/node_modules/.bin/jest"}));
}

TEST(DevTool, LeftBehindUnlessStartedOrStandalone) {
  DevTool tool;
  tool.name = "gopls";
  EXPECT_TRUE(tool.isLeftBehind());
  tool.parent = "zsh";
  EXPECT_FALSE(tool.isLeftBehind());
  // The parent has to go first: with "zsh" still set, the next check would pass without showing
  // that watchman is exempt by its name.
  tool.parent.reset();
  tool.name = "watchman";
  EXPECT_FALSE(tool.isLeftBehind());
  testing::expectEveryFieldCounts(DevTool{1, "gopls", Kind::languageServer, "p", "/p", core::Date{}, 1, 1, "zsh"});
}

TEST(LiveDevTools, ScanNamesProjectsParentsAndOrdersLeftBehindFirst) {
  FakeProcessTree tree;
  tree.add(testing::fakeProcess(100, "zsh", 1));
  auto editor = testing::fakeProcess(200, "code", 1);
  editor.uid = 1001;  // another user's process still names parents
  tree.add(editor);
  auto gopls = testing::fakeProcess(300, "gopls", 200);
  gopls.cwd = "/home/dev/src/api/internal";
  gopls.rssAnonKB = 100;
  tree.add(gopls);
  tree.add(testing::fakeProcess(301, "gopls", 300));  // a worker of a tool: not listed
  tree.add(testing::fakeProcess(50, "systemd", 1));  // the user's service manager adopts orphans
  auto orphan = testing::fakeProcess(400, "clangd", 50);
  orphan.cwd = "/home/dev";  // the home folder is never a project
  orphan.rssAnonKB = 10;
  orphan.userTicks = 250;
  tree.add(orphan);
  auto bigOrphan = testing::fakeProcess(410, "node", 1, {"node", "/x/tsserver.js"});
  bigOrphan.rssAnonKB = 50;
  tree.add(bigOrphan);
  tree.add(testing::fakeProcess(500, "node", 100, {"node", "/p/node_modules/.bin/jest"}));  // a test run
  tree.add(testing::fakeProcess(501, "node", 500, {"node", "/x/tsserver.js"}));             // its worker
  auto foreign = testing::fakeProcess(600, "rust-analyzer", 1);
  foreign.uid = 1001;
  tree.add(foreign);
  tree.add(testing::fakeProcess(700, "watchman", 1));

  // Rows are wanted for user 1000 only. The sole file that exists is api/go.mod, so the search for
  // a project has to climb from gopls's folder, api/internal, to its parent.
  LiveDevTools::Environment environment{1000, "/home/dev",
                                        [](const std::string& path) { return path == "/home/dev/src/api/go.mod"; }};
  auto tools = LiveDevTools(ProcessInspector(tree.roots()), environment).scan();
  // Of the processes added, 410, 400, 300 and 700 remain. The shell, the editor and the service
  // manager are no tools, 301 belongs to gopls, 500 is a test run with 501 as its worker, and 600
  // has another owner.
  ASSERT_EQ(tools.size(), 4u);
  EXPECT_EQ(tools[0].pid, 410);  // left behind, larger memory first
  EXPECT_EQ(tools[0].name, "TypeScript server");
  EXPECT_EQ(tools[1].pid, 400);
  EXPECT_EQ(tools[1].directory, "/home/dev");
  EXPECT_FALSE(tools[1].project);
  // 250 ticks at 100 a second.
  EXPECT_DOUBLE_EQ(tools[1].cpuSeconds, 2.5);
  EXPECT_EQ(tools[1].memoryBytes, 10u * 1024);
  EXPECT_EQ(tools[2].pid, 300);  // started by the other user's editor
  EXPECT_EQ(tools[2].parent, "code");
  EXPECT_EQ(tools[2].project, "api");
  EXPECT_EQ(tools[2].directory, "/home/dev/src/api");
  EXPECT_TRUE(tools[2].startedAt);
  EXPECT_EQ(tools[3].pid, 700);  // standalone: never left behind
  EXPECT_FALSE(tools[3].parent);
  EXPECT_FALSE(tools[3].directory);
}

TEST(SimulatedDevTools, FourSampleToolsRelativeToNow) {
  const auto now = core::dateFromReference(800'000'000);
  auto tools = SimulatedDevTools(now).tools();
  ASSERT_EQ(tools.size(), 4u);
  EXPECT_EQ(tools[2].name, "tsc --watch");
  // 10'800 seconds are three hours before the given time.
  EXPECT_EQ(tools[2].startedAt, core::dateFromReference(800'000'000 - 10'800));
  EXPECT_EQ(tools[3].parent, "code");
}

}  // namespace dev_tools_tests
}  // namespace ombrelith::projects
