/*
 * Runs LinuxStartupSource over a made-up tree of autostart entries and systemd units, then passes
 * the items it reports to AutostartToggle and StartupWatch. The LinuxStartupTree fixture writes
 * the tree before each of its tests, and source() builds a new reader over the same folders, so a
 * test changes files and reads again to see the effect. The plain tests need no tree: they cover
 * the stored list of known items, the wording of timer schedules and the splitting of command
 * lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Core/Foundation/Preferences.h"
#include "Startup/LinuxStartupSource.h"
#include "Startup/StartupSummary.h"
#include "Startup/StartupWatch.h"
#include "Testing/TestFolder.h"

namespace ombrelith::startup {
namespace linux_startup_source_tests {

// GoogleTest constructs a new fixture for each test and calls SetUp before the body, so a test may
// add, move or overwrite files without putting them back.
class LinuxStartupTree : public ::testing::Test {
 protected:
  testing::TestFolder root;
  // Each folder given to the reader lies under root, which keeps the machine's own entries and
  // units out of the results. Program paths inside the files are not moved under root:
  // /opt/notes/notes means that path on the real disk.
  LinuxStartupSource::Folders folders() const {
    LinuxStartupSource::Folders f;
    f.home = root / "home";
    f.userAutostart = root / "home/.config/autostart";
    f.systemAutostart = {root / "etc/xdg/autostart"};
    f.userUnits = root / "home/.config/systemd/user";
    f.adminUserUnits = root / "etc/systemd/user";
    f.adminSystemUnits = root / "etc/systemd/system";
    f.vendorUserUnits = {root / "usr/lib/systemd/user"};
    f.vendorSystemUnits = {root / "usr/lib/systemd/system"};
    return f;
  }
  // The callable supplies the set of running programs. Only sync-tool is in it, which is why
  // sync.service is expected to be running.
  LinuxStartupSource source() const {
    return LinuxStartupSource(folders(), [] { return std::set<std::string>{"/usr/local/bin/sync-tool"}; });
  }
  // The result refers into the vector passed in. With a temporary such as source().items() it is
  // valid only until the end of that statement, so tests that need the item longer copy it into a
  // value.
  const StartupItem& find(const std::vector<StartupItem>& items, std::string_view label) const {
    for (const auto& item : items)
      if (item.label == label) return item;
    // Static, so the reference returned after a failed search stays valid.
    static const StartupItem none;
    ADD_FAILURE() << "no item " << label;
    return none;
  }
  void SetUp() override {
    // Two traps in one entry: the German name must not replace the plain one, and the field code
    // %U must not turn up among the arguments.
    root.write("home/.config/autostart/notes.desktop",
               "[Desktop Entry]\nType=Application\nName=Notes\nName[de]=Notizen\nExec=/opt/notes/notes --hidden %U\n");
    // Hidden in the user's folder and visible in the system's, under one file name, to show which
    // of the two wins.
    root.write("home/.config/autostart/shadow.desktop", "[Desktop Entry]\nName=Mine\nExec=true\nHidden=true\n");
    root.write("etc/xdg/autostart/shadow.desktop", "[Desktop Entry]\nName=System copy\nExec=true\n");
    root.write("etc/xdg/autostart/tray.desktop",
               "[Desktop Entry]\nName=Tray\nExec=\"/usr/bin/tray app\" --x\nX-GNOME-Autostart-enabled=false\n");
    root.write("etc/xdg/autostart/broken.desktop", "no group here\n");
    // The leading dash in ExecStart is a systemd prefix meaning that failure is tolerated. It is
    // not part of the path and has to be gone from the item's program.
    root.write("home/.config/systemd/user/sync.service",
               "[Unit]\nDescription=Sync tool\n[Service]\nExecStart=-/usr/local/bin/sync-tool --watch\n"
               "Restart=on-failure\n[Install]\nWantedBy=default.target\n");
    // A link in a target's wants folder is how systemd records that a unit is enabled. The
    // [Install] section only says where such a link would go.
    std::filesystem::create_directories(root / "home/.config/systemd/user/default.target.wants");
    std::filesystem::create_symlink(root / "home/.config/systemd/user/sync.service",
                                    root / "home/.config/systemd/user/default.target.wants/sync.service");
    // The service has no restart rule or [Install] section; its schedule comes from the timer with
    // the same base name.
    root.write("home/.config/systemd/user/backup.service", "[Service]\nExecStart=/usr/bin/backup\n");
    root.write("home/.config/systemd/user/backup.timer", "[Timer]\nOnBootSec=5min\nOnUnitActiveSec=1h 30min\n");
    root.write("etc/systemd/system/db.service",
               "[Service]\nExecStart=/opt/db/bin/db\n[Install]\nWantedBy=multi-user.target\n");
    root.write("usr/lib/systemd/system/shipped.service",
               "[Service]\nExecStart=/usr/sbin/shipped\nRestart=always\n[Install]\nWantedBy=multi-user.target\n");
    root.write("usr/lib/systemd/system/other.service", "[Service]\nExecStart=/usr/sbin/other\n");
    std::filesystem::create_directories(root / "etc/systemd/system/multi-user.target.wants");
    std::filesystem::create_symlink(root / "usr/lib/systemd/system/shipped.service",
                                    root / "etc/systemd/system/multi-user.target.wants/shipped.service");
    // A unit linked to /dev/null is masked in systemd: it has no content and cannot be started.
    std::filesystem::create_symlink("/dev/null", root / "etc/systemd/system/masked.service");
  }
};

TEST_F(LinuxStartupTree, AutostartEntriesAreLoginItems) {
  const auto items = source().items();
  const auto& notes = find(items, "notes");
  EXPECT_EQ(notes.kind, StartupKind::loginItem);
  // The location values are shared with the other platform: userLaunchAgents stands for the user's
  // autostart folder here, and launchAgents for the system-wide one.
  EXPECT_EQ(notes.location, StartupLocation::userLaunchAgents);
  EXPECT_EQ(notes.name, "Notes");
  EXPECT_EQ(notes.executablePath, "/opt/notes/notes");
  EXPECT_EQ(notes.arguments, std::vector<std::string>{"--hidden"});
  EXPECT_EQ(notes.state, StartupState::on);
  EXPECT_TRUE(notes.isBroken());  // /opt/notes/notes is not on this disk
  EXPECT_TRUE(notes.canDisable());

  // The user's hidden copy hides the system entry of the same name.
  const auto& shadow = find(items, "shadow");
  EXPECT_EQ(shadow.name, "Mine");
  EXPECT_EQ(shadow.state, StartupState::disabledInPlist);
  const auto& tray = find(items, "tray");
  EXPECT_EQ(tray.location, StartupLocation::launchAgents);
  // The quotes are removed and the space inside them stays, so "--x" is not taken for part of the
  // program.
  EXPECT_EQ(tray.executablePath, "/usr/bin/tray app");
  // X-GNOME-Autostart-enabled=false gives the same state as Hidden=true does for the entry above.
  EXPECT_EQ(tray.state, StartupState::disabledInPlist);
  EXPECT_FALSE(tray.canDisable());
  for (const auto& item : items) EXPECT_NE(item.label, "broken");
}

TEST_F(LinuxStartupTree, UnitsAreAgentsAndDaemons) {
  const auto items = source().items();
  const auto& sync = find(items, "sync.service");
  EXPECT_EQ(sync.kind, StartupKind::agent);
  EXPECT_EQ(sync.name, "Sync tool");
  EXPECT_EQ(sync.executablePath, "/usr/local/bin/sync-tool");
  // The argument tells conditional restarts from unconditional ones: Restart=on-failure gives true
  // here, Restart=always gives false for shipped.service below.
  EXPECT_EQ(sync.schedule, StartupSchedule::alwaysRunning(true));
  EXPECT_EQ(sync.state, StartupState::on);
  EXPECT_EQ(sync.isRunning, true);

  // OnUnitActiveSec=1h 30min is 3600 + 1800 = 5400 seconds. OnBootSec adds the start at load,
  // which is the true.
  EXPECT_EQ(find(items, "backup.service").schedule, StartupSchedule::interval(5400, true));
  const auto& db = find(items, "db.service");
  EXPECT_EQ(db.kind, StartupKind::daemon);
  // db.service names multi-user.target in [Install], but no wants link exists for it, so it is
  // listed as not registered. Its schedule still tells when it would start.
  EXPECT_EQ(db.state, StartupState::notRegistered);
  EXPECT_EQ(db.schedule, StartupSchedule::atLoad());
  const auto& shipped = find(items, "shipped.service");
  EXPECT_EQ(shipped.state, StartupState::on);
  EXPECT_EQ(shipped.schedule, StartupSchedule::alwaysRunning(false));
  EXPECT_EQ(find(items, "masked.service").state, StartupState::disabledInPlist);
  // other.service lies in the vendor folder with neither an [Install] section nor a link, and is
  // left out of the list.
  for (const auto& item : items) EXPECT_NE(item.label, "other.service");
  EXPECT_EQ(source().macOSItemCount(), 2);
}

// The app's own entry runs from wherever the app was built; a shipped
// service enabled with an alias is listed once, under its own name, and a
// program in /lib (the merged /usr's /usr/lib) is where the system keeps it.
TEST_F(LinuxStartupTree, OwnEntryAndAliasedSystemServiceAreOrdinary) {
  root.write("home/.config/autostart/app.ombrelith.Ombrelith.desktop",
             "[Desktop Entry]\nType=Application\nName=Ombrelith\nExec=/work/build/Ombrelith --background\n");
  // The counterpart to the entry above: it runs from the same build folder under another name, so
  // the folder is accepted only for the app's own entry.
  root.write("home/.config/autostart/stray.desktop", "[Desktop Entry]\nName=Stray\nExec=/work/build/stray\n");
  // The two exclamation marks are another systemd prefix that has to be stripped before the path
  // is judged.
  root.write("usr/lib/systemd/system/systemd-timesyncd.service",
             "[Unit]\nDescription=Network Time Synchronization\n[Service]\nExecStart=!!/lib/systemd/systemd-timesyncd\n"
             "[Install]\nWantedBy=sysinit.target\nAlias=dbus-org.freedesktop.timesync1.service\n");
  std::filesystem::create_directories(root / "etc/systemd/system/sysinit.target.wants");
  std::filesystem::create_symlink(root / "usr/lib/systemd/system/systemd-timesyncd.service",
                                  root / "etc/systemd/system/sysinit.target.wants/systemd-timesyncd.service");
  std::filesystem::create_symlink(root / "usr/lib/systemd/system/systemd-timesyncd.service",
                                  root / "etc/systemd/system/dbus-org.freedesktop.timesync1.service");
  const auto items = source().items();
  EXPECT_FALSE(find(items, "app.ombrelith.Ombrelith").isUnusual());
  EXPECT_TRUE(find(items, "stray").isUnusual());
  // Counted by name, because a second item made from the alias link would carry a different label
  // and a search by label would miss it.
  const auto timesync =
      std::ranges::count_if(items, [](const StartupItem& item) { return item.name == "Network Time Synchronization"; });
  EXPECT_EQ(timesync, 1);
  const auto& unit = find(items, "systemd-timesyncd.service");
  EXPECT_EQ(unit.state, StartupState::on);
  EXPECT_FALSE(unit.isUnusual());
}

TEST_F(LinuxStartupTree, SwitchingAnAutostartEntryOffAndOn) {
  const auto original = testing::TestFolder::read(root / "home/.config/autostart/notes.desktop");
  const AutostartToggle toggle(folders().userAutostart);
  ASSERT_TRUE(toggle.disable(find(source().items(), "notes")).has_value());

  const auto standIn = testing::TestFolder::read(root / "home/.config/autostart/notes.desktop");
  EXPECT_NE(standIn.find("Hidden=true\n"), std::string::npos);
  EXPECT_EQ(testing::TestFolder::read(root / "home/.config/autostart (Disabled by Ombrelith)/notes.desktop"), original);
  const auto parked = find(source().items(), "notes");
  EXPECT_EQ(parked.location, StartupLocation::disabledByOmbrelith);
  EXPECT_EQ(parked.state, StartupState::disabledByOmbrelith);
  EXPECT_TRUE(parked.canEnable());

  ASSERT_TRUE(toggle.enable(parked).has_value());
  // Compared as whole text: the file has to come back exactly as it was, with the translated name
  // and the field code.
  EXPECT_EQ(testing::TestFolder::read(root / "home/.config/autostart/notes.desktop"), original);
  EXPECT_FALSE(std::filesystem::exists(root / "home/.config/autostart (Disabled by Ombrelith)/notes.desktop"));
  // System entries stay untouched and cannot be switched from here.
  EXPECT_EQ(toggle.disable(find(source().items(), "tray")).error().kind, ToggleError::Kind::notInFolder);
}

TEST_F(LinuxStartupTree, EnablingLeavesAUsersNewFileAlone) {
  const AutostartToggle toggle(folders().userAutostart);
  ASSERT_TRUE(toggle.disable(find(source().items(), "notes")).has_value());
  const auto parked = find(source().items(), "notes");
  root.write("home/.config/autostart/notes.desktop", "[Desktop Entry]\nName=Written by the user\nExec=notes\n");
  EXPECT_EQ(toggle.enable(parked).error().kind, ToggleError::Kind::alreadyExists);
  EXPECT_NE(testing::TestFolder::read(root / "home/.config/autostart/notes.desktop").find("Written by the user"),
            std::string::npos);
}

TEST_F(LinuxStartupTree, NewItemsAreFoundBetweenTwoReads) {
  core::Preferences preferences(root / "preferences.json");
  // Nothing is stored yet, so this read only sets the baseline. Without that rule, each item
  // already on the system would be announced as new.
  auto [firstAdded, firstKeys] = StartupWatch::check(source().items(), StartupWatch::known(preferences));
  EXPECT_TRUE(firstAdded.empty());
  StartupWatch::store(preferences, firstKeys);
  // A key is the kind, a colon and the label.
  EXPECT_TRUE(firstKeys.contains("agent:sync.service"));
  EXPECT_FALSE(firstKeys.contains("daemon:db.service"));  // not enabled

  root.write("home/.config/autostart/chat.desktop", "[Desktop Entry]\nName=Chat\nExec=/usr/bin/chat\n");
  root.write("home/.config/autostart/chat-helper.desktop", "[Desktop Entry]\nName=Chat helper\nExec=/usr/bin/ch\n");
  auto [added, keys] = StartupWatch::check(source().items(), StartupWatch::known(preferences));
  ASSERT_EQ(added.size(), 2u);
  const auto additions = StartupWatch::additions(added);
  ASSERT_EQ(additions.size(), 2u);  // unknown owners: named after each item
  // The order is part of the expectation. It fits the file names, where chat-helper.desktop comes
  // before chat.desktop because '-' (45) is below '.' (46), although the bare label chat would
  // sort first.
  EXPECT_EQ(additions[0], (core::StartupAddition{"chat-helper", "Chat helper", "a login item"}));

  StartupItem a = added[0], b = added[1];
  // With one owner in common, the items merge into a single addition.
  a.owner = b.owner = {"Chat", "org.chat", "/opt/chat", StartupOwner::Evidence::labelPrefix};
  const auto grouped = StartupWatch::additions({a, b, a});
  ASSERT_EQ(grouped.size(), 1u);
  // The input order is chat-helper, chat, chat-helper, yet the labels come out sorted. The
  // repeated item is not merged away: it is listed twice and counted, which gives the 3 below.
  EXPECT_EQ(grouped[0].label, "chat, chat-helper, chat-helper");
  EXPECT_EQ(grouped[0].what, "3 items that start in the background");
}

// Placing a widget, turning on start at login or installing the helper adds
// Ombrelith's own entries: they count, but are never news. An entry that only
// borrows one of their names starts another program, and is.
TEST_F(LinuxStartupTree, OmbrelithsOwnEntriesAreNeverNew) {
  core::Preferences preferences(root / "preferences.json");
  // Stores the tree as the baseline, so that only the two entries written next can be new.
  StartupWatch::store(preferences, StartupWatch::check(source().items(), std::nullopt).second);

  root.write(
      "home/.config/autostart/app.ombrelith.OmbrelithWidgets.desktop",
      "[Desktop Entry]\nName=Ombrelith Widgets\nExec=/home/u/ombrelith/build/OmbrelithWidgets/OmbrelithWidgets\n");
  // Carries the app's label but starts a program called updater, so it has to be reported.
  root.write("home/.config/autostart/app.ombrelith.Ombrelith.desktop",
             "[Desktop Entry]\nName=Ombrelith\nExec=/home/u/.cache/updater --quiet\n");
  const auto [added, keys] = StartupWatch::check(source().items(), StartupWatch::known(preferences));
  EXPECT_TRUE(keys.contains("loginItem:app.ombrelith.OmbrelithWidgets"));
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].label, "app.ombrelith.Ombrelith");

  // Label and program have to fit together. The folder does not decide: OmbrelithWidgets is
  // accepted from /usr/bin here and from a build folder above.
  struct OwnCase {
    const char* label;
    std::optional<std::string> program;
    bool own;
  } cases[] = {
      {"app.ombrelith.Ombrelith", "/usr/bin/Ombrelith", true},
      {"app.ombrelith.OmbrelithWidgets", "/usr/bin/OmbrelithWidgets", true},
      {"app.ombrelith.helper.service", "/usr/libexec/ombrelith/OmbrelithHelper", true},
      {"app.ombrelith.helper.service", "/usr/bin/Ombrelith", false},  // a name and a program that do not go together
      {"app.ombrelith.Ombrelith", std::nullopt, false},               // a program that could not be found
      {"org.example.Ombrelith", "/usr/bin/Ombrelith", false},
  };
  for (const auto& c : cases) {
    StartupItem item;
    item.label = c.label;
    item.executablePath = c.program;
    EXPECT_EQ(StartupWatch::isOmbrelithsOwn(item), c.own) << c.label << " " << c.program.value_or("none");
  }
}

TEST(StartupWatchStore, RememberNeedsAListAndKeysKeepKinds) {
  testing::TestFolder folder;
  core::Preferences preferences(folder / "preferences.json");
  StartupItem item;
  item.label = "com.example.helper";
  // With no list stored, remembering has to do nothing. A list holding just this one key would end
  // the baseline rule, and the next check would report the other items as new.
  StartupWatch::remember(item, preferences);
  EXPECT_FALSE(StartupWatch::known(preferences).has_value());
  // An empty list is still a list: from here on, known returns a value and remember can add to it.
  StartupWatch::store(preferences, {});
  StartupWatch::remember(item, preferences);
  // The item's kind was never set, so the agent in the key is the default kind.
  EXPECT_EQ(StartupWatch::known(preferences), std::set<std::string>{"agent:com.example.helper"});
  StartupItem daemon = item;
  daemon.kind = StartupKind::daemon;
  // The label is already known, but as an agent. As a daemon its key is daemon:com.example.helper,
  // which is not in the list.
  auto [added, keys] = StartupWatch::check({daemon}, StartupWatch::known(preferences));
  EXPECT_EQ(added.size(), 1u);
}

// A timer's schedule as the list tells it: the calendar expression it names,
// or no times at all where the expression has no faithful form.
TEST(StartupTimerSchedules, TellWhatTheTimerSays) {
  // Built with the same StartupText helpers as the text under test, so the expectations do not
  // depend on how a time or weekday is written.
  const auto midnight = StartupText::time(0, 0);
  // Weekday names are indexed from Sunday at 0, so 1 is Monday, systemd's day for weekly, and 6 is
  // Saturday. A count is the number of calendar entries an expression expands to: Mon..Fri gives
  // 5, *:0/15 gives the minutes 0, 15, 30 and 45, quarterly gives four months, and daily plus
  // weekly gives 1 + 1. In the last case the repeating interval outranks the calendar.
  const struct {
    std::string timer;
    std::string told;
  } cases[] = {
      {"OnCalendar=daily", "Daily at " + midnight},
      {"OnCalendar=weekly", "Weekly on " + StartupText::weekdayNames()[1] + " at " + midnight},
      {"OnCalendar=hourly", "Hourly at :00"},
      {"OnCalendar=minutely", "Every minute"},
      {"OnCalendar=monthly", "Monthly on day 1 at " + midnight},
      {"OnCalendar=*-*-* 04:30:00", "Daily at " + StartupText::time(4, 30)},
      {"OnCalendar=Sat *-*-* 3:05", "Weekly on " + StartupText::weekdayNames()[6] + " at " + StartupText::time(3, 5)},
      {"OnCalendar=*-*-15 12:00", "Monthly on day 15 at " + StartupText::time(12, 0)},
      {"OnCalendar=Mon..Fri 09:00", "On a schedule (5 times)"},
      {"OnCalendar=*:0/15", "On a schedule (4 times)"},
      {"OnCalendar=quarterly", "On a schedule (4 times)"},
      {"OnCalendar=daily\nOnCalendar=weekly", "On a schedule (2 times)"},
      {"OnCalendar=2027-01-01 00:00", "On a schedule"},                       // once, in a given year
      {"OnCalendar=daily Europe/Berlin", "On a schedule"},                    // another zone's midnight
      {"OnCalendar=*-*~03", "On a schedule"},                                 // counted from the month's end
      {"OnCalendar=daily\nOnCalendar=\nOnCalendar=hourly", "Hourly at :00"},  // an empty one resets
      {"OnBootSec=2min\nOnCalendar=daily", "At login, then daily at " + midnight},
      {"OnUnitActiveSec=1d\nOnCalendar=weekly", "Every 1d"},
  };
  for (const auto& c : cases) {
    // Takes the texts of the service and its timer directly, so no files are needed. Only the
    // timer changes from case to case.
    const auto item = LinuxStartupSource::unitItem("/u/clean.service", "[Service]\nExecStart=/usr/bin/clean\n",
                                                   "[Timer]\n" + c.timer + "\n", false,
                                                   StartupLocation::userLaunchAgents, StartupKind::agent, false, {});
    EXPECT_EQ(StartupText::schedule(item.schedule, item.kind), c.told) << c.timer;
  }
}

TEST(StartupCommandLines, SplitsQuotesEscapesAndPrefixes) {
  // Four rules in one line: the dash prefix is dropped, quotes hold "a b" together, a backslash
  // keeps the space in "c d", and the field code %f disappears.
  EXPECT_EQ(splitCommandLine(R"(-/usr/bin/x "a b" c\ d %f)"), (std::vector<std::string>{"/usr/bin/x", "a b", "c d"}));
  EXPECT_TRUE(splitCommandLine("").empty());
  // A repeated key keeps each of its values in file order, and the line without an equals sign
  // does not spoil the parse.
  EXPECT_EQ(KeyFile::parse("[A]\nK=1\nK=2\n[B]\nx\n").values("A", "K"), (std::vector<std::string>{"1", "2"}));
}

}  // namespace linux_startup_source_tests
}  // namespace ombrelith::startup
