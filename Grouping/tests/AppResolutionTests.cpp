/*
 * Checks the rules that decide which app, terminal, system row or row of its own a process belongs
 * to. Most tests fill a Pass with readings, running apps, responsible processes and readable
 * bundles, and resolve() turns these into one call of AppResolution::identities; the others call
 * the path and name helpers directly. A Pass keeps no results, so a test may change its inputs and
 * resolve again to see what a single difference does.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Grouping/AppResolution.h"

namespace ombrelith::grouping {
namespace app_resolution_tests {

using core::AppIdentity;
using core::ProcessReading;
using Kind = AppIdentity::Kind;

// The same number is given to Conventions::byPath as the first regular account, and the two must
// stay in step. Uid 502 is then another person's account, while 0 counts as a system one.
constexpr std::uint32_t mainUser = 501;

ProcessReading pathReading(std::int32_t pid, std::int32_t parent, std::uint32_t uid, const std::string& name,
                           std::optional<std::string> path, bool complete = true) {
  return ProcessReading{.pid = pid, .parentPID = parent, .uid = uid, .name = name,
                        .executablePath = std::move(path), .isComplete = complete};
}

RunningApp runningApp(std::int32_t pid, std::optional<std::string> bundleID, const std::string& name,
                      std::optional<std::string> path, bool regular = true) {
  return {pid, std::move(bundleID), name, std::move(path), regular};
}

// The rules over one pass, with the conventions of a system whose first
// regular account is 501 and whose system programs live in system folders.
struct Pass {
  std::vector<ProcessReading> readings;
  std::unordered_map<std::int32_t, std::int32_t> responsible;
  std::unordered_map<std::int32_t, RunningApp> running;
  std::map<std::string, BundleInfo> bundles;
  mutable std::vector<std::string> bundleReads;

  std::unordered_map<std::int32_t, AppIdentity> resolve() const {
    std::unordered_map<std::int32_t, ProcessReading> byPID;
    // try_emplace keeps the first reading of a pid, so this index can differ from the last reading
    // in the list when a pid occurs twice.
    for (const auto& r : readings) byPID.try_emplace(r.pid, r);
    return AppResolution::identities(
        readings, byPID, responsible, running, mainUser,
        [this](const std::string& path) -> std::optional<BundleInfo> {
          bundleReads.push_back(path);
          auto found = bundles.find(path);
          // A path that the test did not register stands for a bundle that cannot be read, which
          // is how a test makes the rules move on to their next candidate.
          if (found == bundles.end()) return std::nullopt;
          return found->second;
        },
        AppResolution::Conventions::byPath(501));
  }
};

const BundleInfo studio{"/Applications/Studio.app", "com.example.Studio", "Studio"};

TEST(AppResolution, AccountsDecideWhoGoesThroughTheRules) {
  Pass pass;
  // Processes 200 and 201 are both children of this app, so only their accounts can explain why
  // one goes to other users and the other to Studio. The second uid is 2^32 - 2, the unsigned form
  // of -2.
  pass.running.emplace(100, runningApp(100, "com.example.Studio", "Studio", "/Applications/Studio.app"));
  pass.readings = {
      pathReading(100, 1, mainUser, "Studio", "/Applications/Studio.app/Contents/MacOS/Studio"),
      pathReading(200, 100, 502, "agent", "/opt/tools/agent"),                // another user, whatever its parents
      pathReading(201, 100, 4294967294u, "nobody-helper", "/opt/x"),          // -2: a system account
      pathReading(202, 1, 0, "rootd", "/opt/tools/rootd"),                    // root, unclaimed: the system
      pathReading(203, 1, mainUser, "partial", "/opt/tools/partial", false),  // incomplete, unclaimed: the system
      pathReading(204, 1, mainUser, "tool", "/opt/tools/tool"),               // complete, unclaimed: its own row
      pathReading(205, 1, mainUser, "grep", "/usr/bin/grep"),                 // in a system folder: the system
      pathReading(206, 1, mainUser, "pathless", std::nullopt),                // no path: its own row
  };
  auto ids = pass.resolve();
  ASSERT_EQ(ids.size(), pass.readings.size());
  EXPECT_EQ(ids.at(200), AppIdentity::otherUsers());
  EXPECT_EQ(ids.at(201).id, "com.example.Studio");
  EXPECT_EQ(ids.at(202), AppIdentity::system());
  EXPECT_EQ(ids.at(203), AppIdentity::system());
  EXPECT_EQ(ids.at(204), AppIdentity::other("tool"));
  EXPECT_EQ(ids.at(205), AppIdentity::system());
  EXPECT_EQ(ids.at(206), AppIdentity::other("pathless"));
}

TEST(AppResolution, CandidatesResponsibleFirstThenTheParentWalk) {
  Pass pass;
  pass.running.emplace(10, runningApp(10, "com.example.Parent", "Parent", "/Applications/Parent.app"));
  pass.running.emplace(20, runningApp(20, "com.example.Owner", "Owner", "/Applications/Owner.app"));
  // Pid 1 is listed as a running app on purpose: if the parent walk ever took it as a candidate,
  // 14 would come out as com.example.Init instead of a row of its own.
  pass.running.emplace(1, runningApp(1, "com.example.Init", "Init", "/Applications/Init.app"));
  pass.readings = {
      pathReading(10, 1, mainUser, "parent", std::nullopt),
      pathReading(11, 10, mainUser, "child", "/opt/child"),
      pathReading(12, 10, mainUser, "served", "/opt/served"),
      pathReading(13, 13, mainUser, "self", "/opt/self"),     // its own parent: the walk ends
      pathReading(14, 1, mainUser, "orphan", "/opt/orphan"),  // pid 1 is never a candidate
      pathReading(15, 99, mainUser, "lost", "/opt/lost"),     // a parent without a reading ends the walk
  };
  // Process 12 has a responsible process and a parent that are both apps, and the responsible one
  // wins even though pid 20 has no reading. Process 11 is responsible for itself, which adds
  // nothing, so its parent decides.
  pass.responsible = {{12, 20}, {11, 11}};
  auto ids = pass.resolve();
  EXPECT_EQ(ids.at(11).id, "com.example.Parent");
  EXPECT_EQ(ids.at(12).id, "com.example.Owner");
  EXPECT_EQ(ids.at(13), AppIdentity::other("self"));
  EXPECT_EQ(ids.at(14), AppIdentity::other("orphan"));
  EXPECT_EQ(ids.at(15), AppIdentity::other("lost"));
}

TEST(AppResolution, TheWalkStopsAfterSixtyFourCandidates) {
  Pass pass;
  // A chain 1000 <- 1001 <- ... <- 1099: each parent is the next pid; the app is at the top.
  for (std::int32_t pid = 1000; pid < 1100; ++pid)
    pass.readings.push_back(pathReading(pid, pid == 1099 ? 1 : pid + 1, mainUser, "p" + std::to_string(pid), "/opt/p"));
  // The top of the chain is the only app, so a process resolves to it exactly when the walk gets
  // that far. From 1035 it would take 1099 - 1035 + 1 = 65 candidates, one too many.
  pass.running.emplace(1099, runningApp(1099, "com.example.Top", "Top", "/Applications/Top.app"));
  auto ids = pass.resolve();
  EXPECT_EQ(ids.at(1036).id, "com.example.Top");  // 1036 ... 1099 is 64 candidates
  EXPECT_EQ(ids.at(1035), AppIdentity::other("p1035"));

  pass.responsible = {{1035, 1099}};  // a responsible process takes one of the 64 places
  ids = pass.resolve();
  EXPECT_EQ(ids.at(1035).id, "com.example.Top");
  pass.responsible = {{1036, 1036}};  // itself: no extra candidate
  EXPECT_EQ(pass.resolve().at(1036).id, "com.example.Top");
  // Pid 5 uses up a place, so the walk from 1036 covers 1036 to 1098 and ends one short of the
  // app.
  pass.responsible = {{1036, 5}};  // no app, but it leaves room for only 63 of the chain
  EXPECT_EQ(pass.resolve().at(1036), AppIdentity::other("p1036"));
}

TEST(AppResolution, RunningApps) {
  Pass pass;
  // Studio's is the only bundle that can be read here. Agent is therefore credited to Studio,
  // while Other Helper, nested in the same way inside Other.app, remains itself.
  pass.bundles.emplace(studio.path, studio);
  pass.running = {
      {30, runningApp(30, "com.example.Agent", "Agent",
                      "/Applications/Studio.app/Contents/Library/LoginItems/Agent.app")},
      {31, runningApp(31, "com.example.Other", "Other", "/Applications/Other.app/Contents/Helpers/Other Helper.app")},
      {32, runningApp(32, "com.apple.Background", "Background", "/System/Library/CoreServices/Background.app", false)},
      {33, runningApp(33, "com.apple.Finder", "Finder", "/System/Library/CoreServices/Finder.app", true)},
      {34, runningApp(34, std::nullopt, "Bare", std::nullopt)},
      {35, runningApp(35, std::nullopt, "Pathed", "/Applications/Pathed.app", false)},
      {36, runningApp(36, "org.gnome.Terminal", "Terminal", "/usr/share/applications/org.gnome.Terminal.desktop")},
      {37, runningApp(37, "com.googlecode.iterm2", "iTerm", "/Applications/iTerm.app")},
  };
  // The readings have no executable path and pid 1 as parent, so neither a path nor a parent can
  // claim them and the running app's own record has to decide.
  for (const auto& [pid, app] : pass.running)
    pass.readings.push_back(pathReading(pid, 1, mainUser, app.name, std::nullopt));
  auto ids = pass.resolve();

  // Inside another app's bundle: the outer app when its bundle reads, else itself.
  EXPECT_EQ(ids.at(30), (AppIdentity{"com.example.Studio", "Studio", "com.example.Studio", "/Applications/Studio.app",
                                     Kind::app}));
  EXPECT_EQ(ids.at(31), (AppIdentity{"com.example.Other", "Other", "com.example.Other",
                                     "/Applications/Other.app/Contents/Helpers/Other Helper.app", Kind::app}));
  // A background app in a system folder is the system; a regular one is itself.
  EXPECT_EQ(ids.at(32), AppIdentity::system());
  // Finder lies in the same system folder as Background and differs in being a regular app, which
  // is enough to keep it out of the system row.
  EXPECT_EQ(ids.at(33).id, "com.apple.Finder");
  // With neither a bundle id nor a path, the pid is all that is left to build an id from, and it
  // serves as the icon key too.
  EXPECT_EQ(ids.at(34), (AppIdentity{"pid:34", "Bare", std::nullopt, "pid:34", Kind::app}));
  // Without a bundle id the path becomes the id. This app is not regular either, but it lies
  // outside the system folders and so keeps its own row.
  EXPECT_EQ(ids.at(35), (AppIdentity{"/Applications/Pathed.app", "Pathed", std::nullopt, "/Applications/Pathed.app",
                                     Kind::app}));
  EXPECT_EQ(ids.at(36).kind, Kind::terminal);
  EXPECT_EQ(ids.at(37).kind, Kind::app);  // terminals are this system's terminal emulators
}

TEST(AppResolution, ExecutablesInsideBundles) {
  Pass pass;
  pass.bundles.emplace(studio.path, studio);
  // This bundle is readable but lies under /System, so process 42 is expected to be the system's
  // and not Mail's.
  pass.bundles.emplace("/System/Applications/Mail.app",
                       BundleInfo{"/System/Applications/Mail.app", "com.apple.mail", "Mail"});
  pass.running.emplace(40, runningApp(40, "com.example.Parent", "Parent", "/Applications/Parent.app"));
  pass.readings = {
      pathReading(40, 1, mainUser, "Parent", std::nullopt),
      pathReading(41, 40, mainUser, "studio-agent", "/Applications/Studio.app/Contents/MacOS/studio-agent"),
      pathReading(42, 1, mainUser, "mail-helper", "/System/Applications/Mail.app/Contents/MacOS/helper"),
      pathReading(43, 40, mainUser, "unreadable", "/Applications/Broken.app/Contents/MacOS/x"),
  };
  auto ids = pass.resolve();
  // The parent, pid 40, is a running app as well. The bundle that holds the process's own
  // executable is asked first and wins.
  EXPECT_EQ(ids.at(41), AppResolution::identity(studio));
  EXPECT_EQ(ids.at(42), AppIdentity::system());
  EXPECT_EQ(ids.at(43).id, "com.example.Parent");  // unreadable bundle: the walk moves on

  pass.bundles.erase("/System/Applications/Mail.app");
  // Index 2 is process 42, which now has an app as its parent. With the Mail bundle unreadable the
  // walk reaches that parent, and a claim by an app comes before the rule for system folders.
  pass.readings[2].parentPID = 40;
  EXPECT_EQ(pass.resolve().at(42).id, "com.example.Parent");
}

TEST(AppResolution, OwnedPaths) {
  // Deliberately not under the standard Xcode.app, so the icon key shows whether the path came
  // from the running Simulator or from the built-in default.
  const std::string simulatorPath = "/Applications/Xcode-beta.app/Contents/Developer/Applications/Simulator.app";
  std::unordered_map<std::int32_t, RunningApp> running;
  auto path = "/Users/a/Library/Developer/CoreSimulator/Devices/X/data/usr/libexec/launchd_sim";
  // No Simulator is running yet, so the identity carries the default location. Once one is in the
  // map, the icon key follows that app's path.
  EXPECT_EQ(AppResolution::ownedIdentity(path, running),
            (AppIdentity{"com.apple.iphonesimulator", "Simulator", "com.apple.iphonesimulator",
                         "/Applications/Xcode.app/Contents/Developer/Applications/Simulator.app", Kind::app}));
  running.emplace(50, runningApp(50, "com.apple.iphonesimulator", "Simulator", simulatorPath));
  EXPECT_EQ(AppResolution::ownedIdentity(path, running)->iconKey, simulatorPath);
  EXPECT_EQ(AppResolution::ownedIdentity("/Library/Developer/PrivateFrameworks/CoreDevice.framework/Versions/A/x",
                                         running)
                ->id,
            "com.apple.dt.Xcode");
  EXPECT_EQ(AppResolution::ownedIdentity("/usr/bin/top", running), std::nullopt);

  // The owned-path rule comes before the running app itself.
  Pass pass;
  // This app has a bundle id of its own, and its reading has no path. The Simulator identity can
  // then only come from the running app's path, matched before its bundle id is used.
  pass.running.emplace(51, runningApp(51, "com.example.Sim", "Sim", "/Library/Developer/CoreSimulator/Sim.app"));
  pass.readings = {pathReading(51, 1, mainUser, "Sim", std::nullopt)};
  EXPECT_EQ(pass.resolve().at(51).id, "com.apple.iphonesimulator");
}

TEST(AppResolution, LaterReadingsOfAPidReplaceEarlierOnes) {
  Pass pass;
  pass.readings = {pathReading(60, 1, mainUser, "first", "/opt/first"),
                   pathReading(60, 1, mainUser, "second", "/opt/second")};
  auto ids = pass.resolve();
  // Two readings of one pid give one identity, taken from the last. The index that resolve()
  // builds keeps the first, so what a process resolves to and what its children see as their
  // parent may come from different readings.
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids.at(60), AppIdentity::other("second"));
}

TEST(AppResolution, PathHelpers) {
  // Of two nested bundles the outer one is returned, so a helper app counts as part of the app
  // that ships it.
  EXPECT_EQ(AppResolution::appBundlePath("/Applications/A.app/Contents/B.app/Contents/MacOS/b"), "/Applications/A.app");
  EXPECT_EQ(AppResolution::appBundlePath("/Applications/A.app"), "/Applications/A.app");
  EXPECT_EQ(AppResolution::appBundlePath("/usr/bin/top"), std::nullopt);
  // The folder name has to end in ".app"; "x.apple" merely contains those letters and is no
  // bundle.
  EXPECT_EQ(AppResolution::appBundlePath("/opt/x.apple/y"), std::nullopt);

  for (const char* path : {"/System/Library/x", "/usr/bin/top", "/bin/sh", "/sbin/init", "/Library/Apple/x",
                           "/private/var/db/x"})
    EXPECT_TRUE(AppResolution::isSystemPath(std::string_view(path))) << path;
  // A system folder counts only at the start of the path, in its exact case and with something
  // below it, so "/opt/usr/x", "/system/x" and a bare "/usr" are all refused.
  for (const char* path : {"/opt/usr/x", "/Applications/A.app", "/system/x", "/usr"})
    EXPECT_FALSE(AppResolution::isSystemPath(std::string_view(path))) << path;
  // An unknown path is not taken for a system one, so a process without a path can still get a row
  // of its own.
  EXPECT_FALSE(AppResolution::isSystemPath(std::nullopt));
}

TEST(AppResolution, BundleNames) {
  struct Case {
    std::optional<std::string> display, bundle, id;
    const char* path;
    const char* name;
  };
  // The display name comes first, then the bundle name, then the file name. An empty name is
  // passed over, and so is one that merely repeats a dotted id, as in the second case. A file
  // named after its id gives the last part, "com.example.Notes.app" becoming "Notes", and a slash
  // at the end of the path does not matter.
  const Case cases[] = {
      {"Studio Pro", "Studio", "com.example.Studio", "/Applications/Studio.app", "Studio Pro"},
      {"com.example.Studio", "Studio", "com.example.Studio", "/Applications/Studio.app", "Studio"},
      {"", std::nullopt, "com.example.Studio", "/Applications/Studio.app", "Studio"},
      {std::nullopt, std::nullopt, "com.example.Notes", "/Applications/com.example.Notes.app", "Notes"},
      {std::nullopt, std::nullopt, "org.gnome.TextEditor", "/usr/share/applications/org.gnome.TextEditor.desktop",
       "TextEditor"},
      {"kitty", std::nullopt, "kitty", "/usr/share/applications/kitty.desktop", "kitty"},
      {"Same", std::nullopt, std::nullopt, "/Applications/X.app", "Same"},
      {std::nullopt, std::nullopt, std::nullopt, "/Applications/Plain.app/", "Plain"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AppResolution::appName(c.display, c.bundle, c.id, c.path), c.name) << c.path;
}

}  // namespace app_resolution_tests
}  // namespace ombrelith::grouping
