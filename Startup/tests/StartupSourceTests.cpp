/*
 * Runs the startup listing and the agent switch against real files below a test folder.
 * LaunchdSourceTree lays out launchd folders and app bundles, and its tests check which entries
 * are listed, in which order, and what is read from an app's Info.plist. A separate test reads
 * running programs from a folder shaped like Linux's /proc. The AgentToggleTree tests move a plist
 * between the agents folder and its parked sibling, and check what is refused and that no file is
 * overwritten.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Startup/StartupSource.h"
#include "Startup/UserLaunchAgentToggle.h"
#include "Testing/TestFolder.h"

namespace ombrelith::startup {
namespace startup_source_tests {

std::string sourcePlist(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + std::string(body) +
         "</dict></plist>";
}

// Without an executable the CFBundleExecutable key is left out altogether, which differs from an
// empty value.
std::string sourceInfo(std::string_view id, std::string_view executable = {}) {
  std::string body = "<key>CFBundleIdentifier</key><string>" + std::string(id) + "</string>";
  if (!executable.empty()) body += "<key>CFBundleExecutable</key><string>" + std::string(executable) + "</string>";
  return sourcePlist(body);
}

// GoogleTest builds a new fixture for each test, so each one starts from its own root and a tree
// freshly written by SetUp.
class LaunchdSourceTree : public ::testing::Test {
 protected:
  testing::TestFolder root;
  // Each path lies below root, so the source reads the test tree and not the computer's own
  // launchd folders.
  LaunchdStartupSource::Folders folders() const {
    LaunchdStartupSource::Folders f;
    f.home = root / "home";
    f.userLaunchAgents = root / "home/Library/LaunchAgents";
    f.launchAgents = root / "Library/LaunchAgents";
    f.launchDaemons = root / "Library/LaunchDaemons";
    f.systemLaunchAgents = root / "System/Library/LaunchAgents";
    f.systemLaunchDaemons = root / "System/Library/LaunchDaemons";
    // The order matters: bundles are expected from Applications first and from home/Applications
    // second.
    f.applicationFolders = {root / "Applications", root / "home/Applications"};
    return f;
  }
  void SetUp() override {
    const std::string job = sourcePlist("<key>ProgramArguments</key><array><string>/usr/bin/true</string></array>");
    root.write("home/Library/LaunchAgents/b.plist", job);
    // A leading dot doesn't hide a plist, so this file is expected in the list. The next two
    // entries are not: one ends in ".bak", and the other is a directory ending in ".d".
    root.write("home/Library/LaunchAgents/.hidden.plist", job);
    root.write("home/Library/LaunchAgents/a.plist.bak", job);
    std::filesystem::create_directories(root / "home/Library/LaunchAgents/sub.plist.d");
    // folders() passes no path for this folder, so the source has to derive it from the ones it
    // does get.
    root.write("home/Library/LaunchAgents (Disabled by Ombrelith)/parked.plist", job);
    root.write("Library/LaunchAgents/global.plist", job);
    root.write("Library/LaunchDaemons/daemon.plist", job);
    // The two system plists are counted by macOSItemCount but never listed as items.
    root.write("System/Library/LaunchAgents/one.plist", job);
    root.write("System/Library/LaunchAgents/two.plist", job);
    root.write("Applications/Vendor.app/Contents/Info.plist", sourceInfo("com.vendor.app"));
    root.write("Applications/Vendor.app/Contents/Library/LaunchDaemons/d.plist", job);
    root.write("Applications/Vendor.app/Contents/Library/LaunchAgents/a.plist", job);
    root.write("Applications/Vendor.app/Contents/Library/LoginItems/Helper.app/Contents/Info.plist",
               sourceInfo("com.vendor.helper", "Helper"));
    // This app has no Info.plist, so its name can come only from the bundle's folder name.
    root.write("Applications/Vendor.app/Contents/Library/LoginItems/Broken.app/Contents/MacOS/x", "");
    root.write("Applications/Utilities/Tool.app/Contents/Info.plist", sourceInfo("com.tool"));
    // Two folders below Applications, one deeper than Utilities/Tool.app, so the app search must
    // not reach it.
    root.write("Applications/Deep/Inner/Far.app/Contents/Info.plist", sourceInfo("com.far"));
    root.write("Applications/.hidden/Secret.app/Contents/Info.plist", sourceInfo("com.secret"));
    // Same identifier as the app in Applications. Both copies are expected, so nothing may merge
    // apps by identifier.
    root.write("home/Applications/Vendor.app/Contents/Info.plist", sourceInfo("com.vendor.app"));
    root.write("home/Applications/Vendor.app/Contents/Library/LaunchAgents/a.plist", job);
    root.write("home/Applications/Vendor.app/Contents/Library/LaunchDaemons/d.plist", job);
  }
};

TEST_F(LaunchdSourceTree, ListsFoldersThenBundlesInOrder) {
  const LaunchdStartupSource source(
      folders(), [] { return std::set<std::string>{}; }, true);
  std::vector<std::string> seen;
  // Paths are made relative to the root so that the expected list doesn't depend on where the test
  // folder lies.
  for (const auto& item : source.items())
    seen.push_back(std::filesystem::relative(item.id, root.path()).string() + " " +
                   std::string(core::toString(item.location)));
  // Launchd folders come first, then bundles. Names are sorted inside a folder, which puts
  // ".hidden" before "b". Inside a bundle, login items precede agents and agents precede daemons,
  // although SetUp writes Vendor's daemon first.
  const std::vector<std::string> expected{
      "home/Library/LaunchAgents/.hidden.plist userLaunchAgents",
      "home/Library/LaunchAgents/b.plist userLaunchAgents",
      "home/Library/LaunchAgents (Disabled by Ombrelith)/parked.plist disabledByOmbrelith",
      "Library/LaunchAgents/global.plist launchAgents",
      "Library/LaunchDaemons/daemon.plist launchDaemons",
      "Applications/Vendor.app/Contents/Library/LoginItems/Broken.app appBundle",
      "Applications/Vendor.app/Contents/Library/LoginItems/Helper.app appBundle",
      "Applications/Vendor.app/Contents/Library/LaunchAgents/a.plist appBundle",
      "Applications/Vendor.app/Contents/Library/LaunchDaemons/d.plist appBundle",
      "home/Applications/Vendor.app/Contents/Library/LaunchAgents/a.plist appBundle",
      "home/Applications/Vendor.app/Contents/Library/LaunchDaemons/d.plist appBundle",
  };
  // The copy in the home Applications folder is searched too.
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(source.macOSItemCount(), 2);
}

TEST_F(LaunchdSourceTree, FindsAppsOneLevelDown) {
  std::vector<std::string> ids;
  for (const auto& app : InstalledApps::find(folders().applicationFolders)) ids.push_back(app.bundleID);
  EXPECT_EQ(ids, (std::vector<std::string>{"com.tool", "com.vendor.app", "com.vendor.app"}));
}

TEST_F(LaunchdSourceTree, LoginItemsWithAndWithoutInfo) {
  const auto env = LaunchdStartupSource::environment((root / "home").string(), {}, {});
  const auto items = LaunchdStartupSource::bundleItems((root / "Applications/Vendor.app").string(), env);
  // Login items come first, so only the first two entries matter here. The bundle's agent and
  // daemon may follow them.
  ASSERT_GE(items.size(), 2u);
  EXPECT_EQ(items[0].name, "Broken");
  EXPECT_EQ(items[0].executablePath, std::nullopt);
  EXPECT_EQ(items[1].label, "com.vendor.helper");
  // The path is put together from the bundle, Contents/MacOS and CFBundleExecutable. SetUp never
  // writes that file, so it is returned without having to exist.
  EXPECT_EQ(items[1].executablePath,
            (root / "Applications/Vendor.app/Contents/Library/LoginItems/Helper.app/Contents/MacOS/Helper").string());
}

// Only numbered entries are processes. If "self" were read as well, /usr/bin/other would turn up
// in the set.
TEST(RunningExecutablesTest, ReadsExeLinksOfNumberedEntries) {
  testing::TestFolder proc;
  std::filesystem::create_directories(proc / "12");
  std::filesystem::create_directories(proc / "self");
  // Linux adds " (deleted)" to the link of a program whose file was removed while it ran, and the
  // suffix must be cut off. The target doesn't exist here, so the link's text has to be read
  // without following it.
  std::filesystem::create_symlink("/opt/app/bin/app (deleted)", proc / "12/exe");
  std::filesystem::create_symlink("/usr/bin/other", proc / "self/exe");
  EXPECT_EQ(RunningExecutables::current(proc.path()), std::set<std::string>{"/opt/app/bin/app"});
  // A reading without an executable path adds nothing to the set, not even an empty string.
  core::ProcessReading with, without;
  with.executablePath = "/x";
  EXPECT_EQ(RunningExecutables::paths({with, without}), std::set<std::string>{"/x"});
}

class AgentToggleTree : public ::testing::Test {
 protected:
  testing::TestFolder root;
  std::filesystem::path agents() const { return root / "Library/LaunchAgents"; }
  // Spelled out instead of asked from the toggle, so the name on disk is itself under test. If it
  // changed, files parked earlier under the old name would no longer be found.
  std::filesystem::path parked() const { return root / "Library/LaunchAgents (Disabled by Ombrelith)"; }
};

TEST_F(AgentToggleTree, DisablesAndEnablesByMovingTheFile) {
  const auto file = root.write("Library/LaunchAgents/com.example.agent.plist", "contents");
  const UserLaunchAgentToggle toggle(agents());
  EXPECT_EQ(toggle.disabledDirectory(), parked());
  // disable returns the file's new path, which is exactly what enable takes to bring it back.
  const auto moved = toggle.disable(file);
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(*moved, parked() / "com.example.agent.plist");
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(testing::TestFolder::read(*moved), "contents");
  ASSERT_TRUE(toggle.enable(*moved).has_value());
  EXPECT_EQ(testing::TestFolder::read(file), "contents");
  // The parked folder stays after its last file has left.
  EXPECT_TRUE(std::filesystem::is_directory(parked()));
}

// A path is accepted only for a ".plist" file directly in the agents folder. The suffix check is
// case-sensitive, so x.PLIST is refused although it exists.
TEST_F(AgentToggleTree, RefusesWhatItMayNotMove) {
  root.write("Library/LaunchAgents/x.PLIST", "");
  root.write("Library/LaunchAgents/sub/y.plist", "");
  const UserLaunchAgentToggle toggle(agents());
  EXPECT_EQ(toggle.disable(agents() / "x.PLIST").error(), (ToggleError{ToggleError::Kind::notInFolder, "x.PLIST"}));
  EXPECT_EQ(toggle.disable(agents() / "sub/y.plist").error().kind, ToggleError::Kind::notInFolder);
  // Resolves to Library/z.plist, outside the agents folder, even though the text begins with that
  // folder.
  EXPECT_EQ(toggle.disable(agents() / "sub/../../z.plist").error().kind, ToggleError::Kind::notInFolder);

  StartupItem item;
  item.name = "Vendor Agent";
  item.plistPath = (root / "Library/LaunchAgents/z.plist").string();
  // The path would fit, so in the first four rounds the location alone causes the refusal. In the
  // last round the location is right and the path is missing. The error carries the item's name,
  // not a file name.
  for (auto location : {StartupLocation::launchAgents, StartupLocation::launchDaemons, StartupLocation::appBundle,
                        StartupLocation::serviceManagement, StartupLocation::userLaunchAgents}) {
    item.location = location;
    if (location == StartupLocation::userLaunchAgents) item.plistPath.reset();
    EXPECT_EQ(toggle.disable(item).error(), (ToggleError{ToggleError::Kind::notInFolder, "Vendor Agent"}));
  }
  item.location = StartupLocation::userLaunchAgents;
  item.plistPath = (root / "Library/LaunchAgents/z.plist").string();
  // The item lies in the agents folder, but enable accepts only what is parked.
  EXPECT_EQ(toggle.enable(item).error().kind, ToggleError::Kind::notInFolder);
  EXPECT_EQ(toggle.enable(item).error().describe(), "“Vendor Agent” isn't in the folder Ombrelith can change.");
}

TEST_F(AgentToggleTree, NeverReplacesAFileThatReappeared) {
  const UserLaunchAgentToggle toggle(agents());
  const auto original = root.write("Library/LaunchAgents/a.plist", "old");
  const auto moved = toggle.disable(original).value();
  // Puts a new file where the parked one came from, as an app does when it writes its agent again.
  // Enabling must then fail and leave both files with their contents.
  root.write("Library/LaunchAgents/a.plist", "new");
  const auto refused = toggle.enable(moved);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), (ToggleError{ToggleError::Kind::alreadyExists, "a.plist"}));
  EXPECT_EQ(testing::TestFolder::read(original), "new");
  EXPECT_EQ(testing::TestFolder::read(moved), "old");
}

TEST(AgentToggleMissingLibrary, CreatingTheFolderFailsAsMoveFailed) {
  testing::TestFolder root;
  const auto file = root.write("LaunchAgents/a.plist", "");
  // The agents folder's parent is fine, but its sibling cannot be created
  // inside a folder that does not exist.
  const UserLaunchAgentToggle toggle(root / "missing/LaunchAgents");
  // The path is a direct ".plist" child of the toggle's folder and passes the folder check, so the
  // error comes from the later file steps and isn't notInFolder.
  EXPECT_EQ(toggle.disable(root / "missing/LaunchAgents/a.plist").error().kind, ToggleError::Kind::moveFailed);
  (void)file;
}

}  // namespace startup_source_tests
}  // namespace ombrelith::startup
