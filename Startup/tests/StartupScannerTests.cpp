/*
 * Feeds StartupScanner and StartupResolution plists built as strings and an environment made of
 * lambdas, then checks the resulting startup item field by field. Nothing here touches the disk:
 * the path sets, app lists and running programs handed in decide every answer. The first tests
 * follow a job from its ProgramArguments to the program and flags found for it. The later ones
 * take the steps apart, covering owner, state, running check and login items. Flag reasons are
 * compared as whole sentences, so a change of wording in the scanner shows up here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "Startup/StartupScanner.h"

namespace ombrelith::startup {
namespace startup_scanner_tests {

// The body is pasted in as it is, so it must already be well-formed XML made of key and value
// pairs.
std::string scannerPlist(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + std::string(body) +
         "</dict></plist>";
}

// The first argument is the program and the rest are its arguments. Nothing is escaped, so an
// argument containing "&" or "<" would break the plist.
std::string scannerArguments(std::initializer_list<std::string_view> args) {
  std::string body = "<key>Label</key><string>com.me.job</string><key>ProgramArguments</key><array>";
  for (auto a : args) body += "<string>" + std::string(a) + "</string>";
  return scannerPlist(body + "</array>");
}

// Only the paths in the set exist. There are no installed apps, no login item status, and each
// path resolves to itself. A test that needs more overrides single members afterwards, as
// StatesFromRegistrationAndRunning does. The lambda captures the set by value because the
// environment outlives this call.
StartupEnvironment scannerEnvironment(std::set<std::string> present) {
  StartupEnvironment env;
  env.home = "/Users/me";
  env.exists = [present](const std::string& p) { return present.contains(p); };
  env.appAt = [](const std::string&) { return std::optional<InstalledApp>{}; };
  env.loginItemsStatus = [](const std::string&) { return std::optional<LoginItemsStatus>{}; };
  env.resolveSymlinks = [](const std::string& p) { return p; };
  return env;
}

// Lies under the home folder that scannerEnvironment sets, in keeping with the userLaunchAgents
// location most tests pass with it.
const std::string scannerAgentPath = "/Users/me/Library/LaunchAgents/com.me.job.plist";

// After "-c" a shell takes command text, not a script file. So /Users/me/run.sh, which is absent
// from the environment, must raise neither a broken nor an unusual flag.
TEST(StartupScanner, ShellWithDashCRunsNoScript) {
  const auto item =
      StartupScanner::item(scannerAgentPath, scannerArguments({"/bin/sh", "-c", "/Users/me/run.sh"}),
                           StartupLocation::userLaunchAgents, std::nullopt, scannerEnvironment({"/bin/sh"}));
  EXPECT_EQ(item.executablePath, "/bin/sh");
  EXPECT_EQ(item.arguments, (std::vector<std::string>{"-c", "/Users/me/run.sh"}));
  EXPECT_TRUE(item.flags.empty());
  // Unknown, not false: the item's program is the shell itself, and the result makes no claim
  // about whether this job is running.
  EXPECT_EQ(item.isRunning, std::nullopt);
  EXPECT_EQ(item.state, StartupState::on);
  EXPECT_EQ(item.kind, StartupKind::agent);
}

// "-x" is an option without a value, so the scanner steps over it and takes /Users/me/run.sh as
// the script. Only /bin/bash exists here, hence the broken flag. The second flag judges the
// script's folder, not the one bash is in.
TEST(StartupScanner, MissingScriptIsBrokenAndUnusual) {
  const auto item =
      StartupScanner::item(scannerAgentPath, scannerArguments({"/bin/bash", "-x", "/Users/me/run.sh"}),
                           StartupLocation::userLaunchAgents, std::nullopt, scannerEnvironment({"/bin/bash"}));
  // The size is asserted first because the lines below index into the vector.
  ASSERT_EQ(item.flags.size(), 2u);
  EXPECT_EQ(item.flags[0], (StartupFlag{StartupFlag::Kind::broken, "The script it runs is missing."}));
  EXPECT_EQ(item.flags[1].kind, StartupFlag::Kind::unusualLocation);
  // The script's folder is /Users/me, which equals env.home and is therefore shown as "~".
  EXPECT_EQ(item.flags[1].reason, "It runs from ~, not from a system, app, or Homebrew folder.");
  EXPECT_EQ(item.isRunning, std::nullopt);
}

// Programs where the system's packages, app stores and Homebrew put them are
// not unusual; the user's own folders are.
TEST(StartupScanner, UnusualLocationsAreOutsideInstallFolders) {
  // Being under the home folder doesn't settle it: the flatpak exports below
  // /Users/me/.local/share pass, while /Users/me/.local/bin is flagged.
  for (const auto& [program, unusual] : std::vector<std::pair<std::string, bool>>{
           {"/opt/google/chrome/chrome", false},
           {"/usr/lib/tracker/tracker-miner", false},
           {"/snap/bin/slack", false},
           {"/var/lib/flatpak/exports/bin/org.example.App", false},
           {"/home/linuxbrew/.linuxbrew/bin/redis-server", false},
           {"/Users/me/.local/share/flatpak/exports/bin/org.example.App", false},
           {"/Users/me/.local/bin/syncd", true},
           {"/tmp/run", true}}) {
    const auto item = StartupScanner::item(scannerAgentPath, scannerArguments({program}),
                                           StartupLocation::userLaunchAgents, std::nullopt,
                                           scannerEnvironment({program}));
    // Looks for this one kind, so other flags on the item can't change the outcome.
    const bool flagged = std::ranges::any_of(
        item.flags, [](const StartupFlag& flag) { return flag.kind == StartupFlag::Kind::unusualLocation; });
    EXPECT_EQ(flagged, unusual) << program;
  }
}

TEST(StartupScanner, ProgramsThatCannotBeFound) {
  // Outside names fill the text as values: a "%@" or "%s" in a name stays text.
  for (std::string name : {"tool", "bin/tool", "tool%@%s%n"}) {
    // The set of existing paths is empty, so a bare name and a relative path both end as one
    // "Can't find" flag. The exact count also shows that no location flag is added for a program
    // that wasn't found.
    const auto item = StartupScanner::item(scannerAgentPath, scannerArguments({name}),
                                           StartupLocation::userLaunchAgents, std::nullopt, scannerEnvironment({}));
    ASSERT_EQ(item.flags.size(), 1u) << name;
    EXPECT_EQ(item.flags[0].reason, "Can't find “" + name + "”.");
  }
  // An argument of spaces counts as no program at all, so the reason is about the plist and not
  // about a missing file.
  const auto blank = StartupScanner::item(scannerAgentPath, scannerArguments({"   "}),
                                          StartupLocation::userLaunchAgents, std::nullopt, scannerEnvironment({}));
  EXPECT_EQ(blank.flags.at(0).reason, "Its plist doesn't name a program to run, so launchd can't start it.");
}

// A BundleProgram path is relative to the app bundle: /Applications/Vendor.app plus
// /Contents/MacOS/Agent gives the full path. It means something only when the caller passes the
// bundle.
TEST(StartupScanner, BundleProgramsNeedTheirApp) {
  const std::string body = scannerPlist(
      "<key>Label</key><string>com.vendor.agent</string><key>BundleProgram</key><string>/Contents/MacOS/Agent</"
      "string>");
  const auto inside =
      StartupScanner::item("/Applications/Vendor.app/Contents/Library/LaunchAgents/a.plist", body,
                           StartupLocation::appBundle, "/Applications/Vendor.app", scannerEnvironment({}));
  EXPECT_EQ(inside.executablePath, "/Applications/Vendor.app/Contents/MacOS/Agent");
  EXPECT_EQ(inside.kind, StartupKind::appHelper);
  EXPECT_EQ(inside.state, StartupState::notRegistered);
  // The same plist outside a bundle has nothing to be joined to, so the path is reported as
  // written.
  const auto alone = StartupScanner::item(scannerAgentPath, body, StartupLocation::userLaunchAgents, std::nullopt,
                                          scannerEnvironment({}));
  EXPECT_EQ(alone.flags.at(0).reason, "Can't find “/Contents/MacOS/Agent”.");
}

TEST(StartupScanner, OwnersByEvidence) {
  // The identifiers overlap on purpose. Two start with com.vendor and two with com.other, which
  // makes the label tests choose between candidates.
  const std::vector<InstalledApp> apps{{"Vendor", "com.vendor.app", "/Applications/Vendor.app"},
                                       {"Updater", "com.vendor.updater", "/Applications/Updater.app"},
                                       {"Pro", "com.other.b.pro", "/Applications/Pro.app"},
                                       {"A", "com.other.a", "/Applications/A.app"},
                                       {"Mail", "com.apple.mail", "/Applications/Mail.app"}};
  const auto none = [](const std::string&) { return std::optional<InstalledApp>{}; };
  using E = StartupOwner::Evidence;
  // Vendor shares the com.vendor part, but Updater's whole identifier is a prefix of the label,
  // and that closer match wins.
  EXPECT_EQ(StartupResolution::owner(std::nullopt, "com.vendor.updater.agent", {}, {}, apps, none).name, "Updater");
  // No identifier is a full prefix here, so the shared com.other part decides. Pro stands earlier
  // in the list than A and still loses, so list order isn't the rule.
  EXPECT_EQ(StartupResolution::owner(std::nullopt, "com.other.x", {}, {}, apps, none).name, "A");
  // Sharing only com.apple is not enough to name Mail as the owner. The next check shows that its
  // full identifier as a prefix is.
  EXPECT_EQ(StartupResolution::owner(std::nullopt, "com.apple.x", {}, {}, apps, none), StartupOwner::unknown());
  EXPECT_EQ(StartupResolution::owner(std::nullopt, "com.apple.mail.helper", {}, {}, apps, none).name, "Mail");
  // The label alone would match Vendor, but the program's path points into Old.app, which isn't
  // installed. The path outranks the label, and the owner keeps the app's name without an
  // identifier or path.
  const auto missing = StartupResolution::owner(std::nullopt, "com.vendor.app.agent",
                                                "/Applications/Old.app/Contents/MacOS/old", {}, apps, none);
  EXPECT_EQ(missing, (StartupOwner{"Old", {}, {}, E::missingApp}));
  LaunchdPlist plist;
  // Upper case on purpose: identifiers match without regard to case. The label "x" matches no app,
  // so the evidence can come only from the plist.
  plist.associatedBundleIdentifiers = {"COM.VENDOR.APP"};
  EXPECT_EQ(StartupResolution::owner(plist, "x", {}, {}, apps, none).evidence, E::associatedBundleIdentifier);
  // With one app inside another, the outermost one is returned.
  EXPECT_EQ(StartupResolution::enclosingApp("/Applications/A.app/Contents/Helpers/B.APP/Contents/MacOS/b"),
            "/Applications/A.app");
}

// An empty dictionary is readable but starts nothing, so it counts as disabled in the plist and
// carries just the empty flag. For a parked file the location decides the state instead.
TEST(StartupScanner, EmptyAndUnreadablePlists) {
  const std::string empty = scannerPlist("");
  const auto user = StartupScanner::item(scannerAgentPath, empty, StartupLocation::userLaunchAgents, std::nullopt,
                                         scannerEnvironment({}));
  EXPECT_EQ(user.state, StartupState::disabledInPlist);
  ASSERT_EQ(user.flags.size(), 1u);
  EXPECT_EQ(user.flags[0].kind, StartupFlag::Kind::empty);
  const auto parked = StartupScanner::item(scannerAgentPath, empty, StartupLocation::disabledByOmbrelith, std::nullopt,
                                           scannerEnvironment({}));
  EXPECT_EQ(parked.state, StartupState::disabledByOmbrelith);

  // A nullopt body stands for a plist that couldn't be read. The label then falls back to the file
  // name without ".plist", and the schedule to on demand.
  const auto unreadable = StartupScanner::item("/Library/LaunchAgents/com.vendor.agent.plist", std::nullopt,
                                               StartupLocation::launchAgents, std::nullopt, scannerEnvironment({}));
  EXPECT_EQ(unreadable.label, "com.vendor.agent");
  EXPECT_EQ(unreadable.schedule, StartupSchedule::onDemand());
  EXPECT_EQ(unreadable.isRunning, std::nullopt);
  EXPECT_EQ(unreadable.flags.at(0).reason, "Its plist can't be read, so launchd can't load it.");
}

TEST(StartupScanner, StatesFromRegistrationAndRunning) {
  EXPECT_EQ(
      StartupResolution::state(LaunchdPlist{}, StartupLocation::userLaunchAgents, LoginItemsStatus::requiresApproval),
      StartupState::turnedOffInSettings);
  // Without a registration status the location decides. A plist in an app bundle starts only once
  // its app registers it, while launchd loads the user's LaunchAgents folder by itself.
  EXPECT_EQ(StartupResolution::state(LaunchdPlist{}, StartupLocation::appBundle, std::nullopt),
            StartupState::notRegistered);
  EXPECT_EQ(StartupResolution::state(LaunchdPlist{}, StartupLocation::userLaunchAgents, std::nullopt),
            StartupState::on);

  auto env = scannerEnvironment({"/opt/tool/bin/t"});
  env.runningExecutables = {"/opt/tool/real"};
  // The running set holds the real file and the job names a link to it, so the path has to be
  // resolved before the lookup.
  env.resolveSymlinks = [](const std::string& p) { return p == "/opt/tool/bin/t" ? "/opt/tool/real" : p; };
  EXPECT_EQ(StartupScanner::isRunning("/opt/tool/bin/t", std::nullopt, env), true);
  EXPECT_EQ(StartupScanner::isRunning("/opt/other", std::nullopt, env), false);
  // /usr/bin/true isn't in the running set either, yet the answer is unknown instead of false as
  // for /opt/other.
  EXPECT_EQ(StartupScanner::isRunning("/usr/bin/true", std::nullopt, env), std::nullopt);
}

// With both optional arguments absent, the label falls back to the given name "H". The state is
// unknown, unlike the notRegistered that a plist in a bundle gets.
TEST(StartupScanner, LoginItemInsideAnApp) {
  const auto item =
      StartupScanner::loginItemInApp("/Applications/V.app/Contents/Library/LoginItems/H.app", std::nullopt, "H",
                                     std::nullopt, "/Applications/V.app", scannerEnvironment({}));
  EXPECT_EQ(item.label, "H");
  EXPECT_EQ(item.executablePath, std::nullopt);
  EXPECT_EQ(item.state, StartupState::unknown);
  EXPECT_EQ(item.flags.at(0).reason, "Its plist doesn't name a program to run, so launchd can't start it.");
}

}  // namespace startup_scanner_tests
}  // namespace ombrelith::startup
