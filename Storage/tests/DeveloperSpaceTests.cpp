/*
 * Checks the rules that decide which app leftovers, developer caches, build artifacts and open
 * files are reported, and which may be selected for removal. Pure rules get literal paths, name
 * lists and a hand-built scan tree; the planner and the project scanner get real files below a
 * TestFolder. Several cases differ from a match by one detail, such as a longer name or one more
 * folder level, to pin down where a rule stops.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Storage/AppLeftovers.h"
#include "Storage/DeveloperLens.h"
#include "Storage/ProjectSpace.h"
#include "Testing/TestFolder.h"

namespace ombrelith::storage {
namespace developer_space_tests {

namespace fs = std::filesystem;
using testing::TestFolder;

// The values go into the XML unescaped, so they must hold no markup characters. An empty name
// leaves the CFBundleName key out altogether.
std::string infoPlist(const std::string& id, const std::string& name = "") {
  std::string body = "<key>CFBundleIdentifier</key><string>" + id + "</string>";
  if (!name.empty()) body += "<key>CFBundleName</key><string>" + name + "</string>";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
}

TEST(AppLeftovers, PlanListsTheBundleAndItsLeftovers) {
  TestFolder t;
  const auto home = t / "home";
  const auto app = t / "Applications/Example.app";
  t.write("Applications/Example.app/Contents/Info.plist", infoPlist("com.example.app", "Example Tool"));
  t.write("home/Library/Caches/com.example.app/big", std::string(20000, 'x'));
  t.write("home/Library/Logs/com.example.app/log", "x");
  t.write("home/Library/Preferences/com.example.app.plist", "p");
  t.write("home/Library/Application Support/Example Tool/data", "d");
  t.write("home/Library/Preferences/ByHost/com.example.app.0A1B2C3D.plist", "h");
  t.write("home/Library/LaunchAgents/com.example.app.plist", "a");
  t.write("home/Library/LaunchAgents/com.example.app.pro.plist", "another app's agent");
  // Shares the identifier's letters but continues without a dot, so it must not be listed, unlike
  // the .pro agent above, which is listed but left unticked.
  t.write("home/Library/LaunchAgents/com.example.apple.plist", "unrelated");
  fs::create_directories(home / "Library/Group Containers/TEAM123.com.example.app");
  auto plan = AppLeftovers::plan(app, home);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->appName, "Example Tool");
  // The bundle leads the plan regardless of size: it holds one short plist, while the cache that
  // follows has 20,000 bytes.
  EXPECT_EQ(plan->items.front().kind, UninstallItem::Kind::app);
  EXPECT_EQ(plan->items[1].path, (home / "Library/Caches/com.example.app").string());  // largest first
  // Keyed by file name alone, so a later item replaces an earlier one of the same name:
  // com.example.app.plist exists in both Preferences and LaunchAgents, and one of them is checked.
  // The at() calls throw for a name that is not in the plan, so they also check that it was
  // listed.
  std::map<std::string, UninstallItem> byName;
  for (const auto& item : plan->items) byName[fs::path(item.path).filename().string()] = item;
  EXPECT_FALSE(byName.contains("com.example.apple.plist"));
  EXPECT_TRUE(byName.at("com.example.app.0A1B2C3D.plist").tickedByDefault);
  EXPECT_TRUE(byName.at("com.example.app.plist").tickedByDefault);
  EXPECT_TRUE(byName.at("Example Tool").matchedByName);
  EXPECT_FALSE(byName.at("Example Tool").tickedByDefault);
  // Matched by the identifier rule, but possibly someone else's: left unticked.
  EXPECT_FALSE(byName.at("com.example.app.pro.plist").tickedByDefault);
  EXPECT_FALSE(byName.at("TEAM123.com.example.app").tickedByDefault);
  // The bundle is exempt because it lies in Applications, outside the home folder that the scope
  // is built from.
  for (const auto& item : plan->items)
    EXPECT_TRUE(item.kind == UninstallItem::Kind::app || AppLeftovers::uninstallScope(home).contains(item.path))
        << item.path;
}

TEST(AppLeftovers, RefusesWhatIsNoApp) {
  TestFolder t;
  // The three bundles fail on an identifier without a dot, an extension in capitals and an
  // identifier with an empty part.
  t.write("A.app/Contents/Info.plist", infoPlist("example"));
  t.write("B.APP/Contents/Info.plist", infoPlist("com.example.b"));
  t.write("C.app/Contents/Info.plist", infoPlist("com..example"));
  EXPECT_EQ(AppLeftovers::plan(t / "A.app", t.path()).error(), UninstallError::notAnApp);
  EXPECT_EQ(AppLeftovers::plan(t / "B.APP", t.path()).error(), UninstallError::notAnApp);
  EXPECT_EQ(AppLeftovers::plan(t / "C.app", t.path()).error(), UninstallError::notAnApp);
  EXPECT_EQ(AppLeftovers::plan(t / "none.app", t.path()).error(), UninstallError::notAnApp);
  // Six bytes and four code points, but three visible characters: e with its combining accent
  // counts as one.
  EXPECT_EQ(graphemeCount("e\xCC\x81t\xC3\xA9"), 3u);
}

TEST(CleanupScope, Depths) {
  CleanupScope top({"/h/Library/Caches/"}, CleanupScope::Depth::topLevel);
  EXPECT_TRUE(top.contains("/h/Library/Caches/x"));
  EXPECT_FALSE(top.contains("/h/Library/Caches"));
  EXPECT_FALSE(top.contains("/h/Library/Caches/x/y"));
  // Refused because of the dot-dot part, although its text begins with the root.
  EXPECT_FALSE(top.contains("/h/Library/Caches/../x"));
  EXPECT_FALSE(top.contains("relative"));
  CleanupScope any({"/h/Downloads"}, CleanupScope::Depth::anywhere);
  // An alternative keeps its own depth, so a path two levels below Downloads passes although top
  // itself accepts direct children only.
  top.alternatives.push_back(any);
  EXPECT_TRUE(top.contains("/h/Downloads/a/b"));
}

TEST(DeveloperLens, FindsLocationsAndNodeModules) {
  // The inner node_modules belongs to the outer one and gives no item of its own; neither does the
  // plain file of that name in dev.
  auto nm =
      StorageNode::directory("node_modules", "/h/dev/web/node_modules",
                             {StorageNode::directory("node_modules", "/h/dev/web/node_modules/x/node_modules", {})});
  StorageScan scan;
  scan.root = StorageNode::directory(
      "h", "/h",
      {StorageNode::directory(
           "dev", "/h/dev",
           {StorageNode::directory("web", "/h/dev/web", {nm}),
            StorageNode::make("node_modules", "/h/dev/node_modules", StorageNode::Kind::file, 5, 1)}),
       StorageNode::directory(".npm", "/h/.npm", {StorageNode::directory("_cacache", "/h/.npm/_cacache", {})})});
  std::vector<std::string> measured;
  // Stands in for measuring on disk and records the paths it is asked about. Only the pip cache
  // has a size, so the other known locations yield nothing.
  auto items = DeveloperLens::items("/h", "/", &scan, [&](const std::string& p) -> std::optional<std::uint64_t> {
    measured.push_back(p);
    return p == "/h/.cache/pip" ? std::optional<std::uint64_t>(3000) : std::nullopt;
  });
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].kind, DeveloperItem::Kind::pipCache);
  EXPECT_EQ(items[1].title, "node_modules in web");
  // Found in the scan with size 0: not measured on disk and not listed.
  EXPECT_EQ(std::count(measured.begin(), measured.end(), "/h/.npm/_cacache"), 0);
  EXPECT_FALSE(DeveloperLens::isCleanable(DeveloperItem::Kind::nodeModules));
}

TEST(ProjectSpaceRules, ArtifactKinds) {
  using K = ProjectArtifact::Kind;
  // These predicates answer whether the candidate folder itself contains a name, while the list
  // passed to kind holds the names beside it. A build folder next to CMakeLists.txt therefore
  // counts only if something inside confirms it, such as CMakeCache.txt.
  auto none = [](std::string_view) { return false; };
  auto cmakeCache = [](std::string_view n) { return n == "CMakeCache.txt"; };
  auto index = [](std::string_view n) { return n == "Index.noindex"; };
  // Both marker files fit a target folder; Cargo.toml takes precedence.
  EXPECT_EQ(ProjectSpaceRules::kind("target", {"Cargo.toml", "pom.xml"}, none), K::rustTarget);
  EXPECT_EQ(ProjectSpaceRules::kind("build", {"build.gradle.kts"}, none), K::gradleBuild);
  EXPECT_EQ(ProjectSpaceRules::kind("build", {"pubspec.yaml"}, none), K::gradleBuild);
  EXPECT_EQ(ProjectSpaceRules::kind("build", {"CMakeLists.txt"}, cmakeCache), K::cmakeBuild);
  EXPECT_EQ(ProjectSpaceRules::kind("build", {"CMakeLists.txt"}, index), K::derivedData);
  EXPECT_EQ(ProjectSpaceRules::kind("build", {"CMakeLists.txt"}, none), std::nullopt);
  EXPECT_EQ(ProjectSpaceRules::kind(".venv", {}, index), std::nullopt);
  EXPECT_EQ(ProjectSpaceRules::kind(".mypy_cache", {"Pipfile"}, none), std::nullopt);
  EXPECT_EQ(ProjectSpaceRules::kind("deps", {"mix.exs"}, none), K::elixirBuild);
  EXPECT_EQ(ProjectSpaceRules::kind("node_modules", {}, index), K::derivedData);
  EXPECT_TRUE(ProjectSpaceRules::isProtected("/h/Documents/x", "/h"));
  EXPECT_FALSE(ProjectSpaceRules::isProtected("/h/Documents2", "/h"));
  EXPECT_EQ(ProjectSpaceRules::projectFolder("/p/App.xcodeproj"), "/p");
  // /a/b is covered by /a, but /ab merely starts with the same letters and stays.
  EXPECT_EQ(ProjectSpaceRules::outermost({"/a/b", "/ab", "/a"}, [](auto&, auto&) { return false; }),
            (std::vector<std::string>{"/a", "/ab"}));
}

TEST(LiveProjectSpaceScanner, FindsProjectsAndSizesTheirArtifacts) {
  TestFolder t;
  const std::string home = t.path().string();
  t.write("Developer/web/package.json", "{}");
  t.write("Developer/web/node_modules/left-pad/index.js", std::string(5000, 'x'));
  t.write("Developer/web/packages/ui/package.json", "{}");  // inside a project: not a project of its own
  // Three levels below Developer, the deepest project found here; the one in a/b/c/d is a level
  // too far.
  t.write("Developer/group/deep/tool/Cargo.toml", "");
  t.write("Developer/group/deep/tool/target/debug/tool", std::string(9000, 'x'));
  t.write("Developer/a/b/c/d/Cargo.toml", "");  // four levels down: not found
  t.write("Developer/a/b/c/d/target/x", "x");
  // A project without artifacts is counted in the progress but gives no space, hence three steps
  // and two results.
  t.write("Developer/empty/go.mod", "");
  std::vector<std::pair<int, int>> progress;
  auto spaces = LiveProjectSpaceScanner(home).scan([&](int d, int n) { progress.emplace_back(d, n); }, nullptr);
  ASSERT_EQ(spaces.size(), 2u);
  // The larger artifact puts tool, with 9,000 bytes, before web, with 5,000.
  EXPECT_EQ(spaces[0].name, "tool");
  EXPECT_EQ(spaces[0].artifacts[0].kind, ProjectArtifact::Kind::rustTarget);
  EXPECT_EQ(spaces[1].artifacts[0].relativePath(spaces[1].root), "node_modules");
  EXPECT_EQ(progress.back(), std::make_pair(3, 3));
  EXPECT_TRUE(LiveProjectSpaceScanner::lastTouched(spaces[0].root));
}

TEST(OpenFiles, OwnOpenFileIsInUse) {
  TestFolder t;
  const auto file = t.write("held.txt", "x");
  std::FILE* held = std::fopen(file.c_str(), "r");
  ASSERT_TRUE(held);
  // Has to run before the file is closed, since it reports what is open at this moment.
  const auto paths = OpenFiles::inUsePaths();
  std::fclose(held);
  EXPECT_NE(std::find(paths.begin(), paths.end(), file.string()), paths.end());
}

}  // namespace developer_space_tests
}  // namespace ombrelith::storage
