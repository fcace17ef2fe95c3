/*
 * Checks the way from a desktop entry file to the app it describes: parsing the text, splitting
 * its Exec line, working out the program started and searching the data folders in order. The same
 * entries are then reached from the other side, by a window's class and by what a launcher left in
 * a process's environment. Finding and reading are separate steps: the search settles on the first
 * folder that has the id, and reading decides whether that file yields an entry. Most cases are
 * plain strings; the searches use fixture folders or a temporary tree.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Platform/DesktopEntries.h"
#include "Testing/Fixtures.h"
#include "Testing/TestFolder.h"

namespace ombrelith::platform {
namespace desktop_entries_tests {

using ombrelith::testing::fixtures;

TEST(DesktopEntries, ParsesTheEntryGroupOnly) {
  // Every oddity here has a matching check: carriage returns and spaces around the equals sign go,
  // \s becomes a space and a doubled backslash a single one. The first plain Name wins over the
  // translated and the repeated one, and Hidden in the action group must not reach the entry.
  auto entry = parseDesktopEntry(
      "# comment\n[Desktop Entry]\r\nName = Text\\sEditor\\\\\r\nName[de]=Texteditor\nName=Second\n"
      "Icon=org.gnome.TextEditor\nNoDisplay=true\n\n[Desktop Action new]\nName=New Window\nHidden=true\n");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name, "Text Editor\\");
  EXPECT_EQ(entry->icon, "org.gnome.TextEditor");
  EXPECT_TRUE(entry->noDisplay);
  EXPECT_FALSE(entry->hidden);

  // Only the exact word true switches a flag on, so True and 1 leave both off. A group without a
  // name is still an entry, equal to a default one.
  EXPECT_EQ(parseDesktopEntry("[Desktop Entry]\nNoDisplay=True\nHidden=1\n"), DesktopEntry{});
  // Keys before the first group or in another group do not make an entry; the Desktop Entry group
  // itself has to be there.
  EXPECT_EQ(parseDesktopEntry("Name=x\n[Other]\nName=y\n"), std::nullopt);
  EXPECT_EQ(parseDesktopEntry(""), std::nullopt);
  // The byte 0xff is never valid UTF-8 and is replaced by U+FFFD, the bytes EF BF BD. The literals
  // are split because a hex escape would otherwise take the following a as one more digit.
  EXPECT_EQ(parseDesktopEntry("[Desktop Entry]\nName=\xff"
                              "a\n")
                ->name,
            "\xEF\xBF\xBD"
            "a");
}

TEST(DesktopEntries, ExecLinesAsArguments) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(desktopEntryArguments("gufw"), Words{"gufw"});
  EXPECT_EQ(desktopEntryArguments("systemsettings kcm_firewall %U"), (Words{"systemsettings", "kcm_firewall"}));
  // Quotes keep the space inside one argument, %% becomes a single percent sign, and the file
  // placeholder disappears instead of leaving an empty argument.
  EXPECT_EQ(desktopEntryArguments("\"/opt/fw tool/run\" --level=100%% %f"),
            (Words{"/opt/fw tool/run", "--level=100%"}));
  EXPECT_TRUE(desktopEntryArguments("  %F ").empty());
}

// The program an entry starts, matched against a process's executable.
TEST(DesktopEntries, TheProgramAnEntryStarts) {
  // Exec is stored as written, with %u still in it; placeholders are dealt with only when the line
  // is split.
  EXPECT_EQ(parseDesktopEntry("[Desktop Entry]\nExec=konsole %u\nExec=other\n")->exec, "konsole %u");
  EXPECT_TRUE(parseDesktopEntry("[Desktop Entry]\nExec=htop\nTerminal=true\n")->terminal);
  EXPECT_FALSE(parseDesktopEntry("[Desktop Entry]\nExec=htop\n")->terminal);
  // An empty program means the line does not tell which app runs. For env, the assignments are
  // stepped over: GDK_BACKEND=x11 and LANG=C are skipped and gimp is the answer, while env A=1 has
  // nothing left to name.
  struct Case {
    const char* exec;
    std::optional<std::string> program;
  } cases[] = {
      {"gnome-text-editor %U", "gnome-text-editor"},
      {"/usr/lib/firefox-esr/firefox-esr %u", "/usr/lib/firefox-esr/firefox-esr"},
      {"\"/opt/My App/run\" --x", "/opt/My App/run"},
      {"env GDK_BACKEND=x11 LANG=C gimp %U", "gimp"},
      {"env BAMF_DESKTOP_FILE_HINT=/x.desktop /snap/bin/spotify %U", "/snap/bin/spotify"},
      // Launchers and interpreters name no app of their own.
      {"/usr/bin/flatpak run org.gnome.Calculator", std::nullopt},
      {"sh -c \"echo hi\"", std::nullopt},
      {"python3.11 /opt/tool.py", std::nullopt},
      {"env A=1", std::nullopt},
      {"nice -n 5 blender", std::nullopt},
      {"steam steam://rungameid/1", "steam"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(desktopEntryProgram(c.exec), c.program) << c.exec;

  // A bare name matches only inside a system program folder, while a full path must be equal to
  // the executable's. A relative path with a slash is neither and matches nothing.
  EXPECT_TRUE(isDesktopEntryProgram("konsole", "/usr/bin/konsole"));
  EXPECT_TRUE(isDesktopEntryProgram("gimp", "/usr/local/bin/gimp"));
  EXPECT_TRUE(isDesktopEntryProgram("/opt/app/run", "/opt/app/run"));
  EXPECT_FALSE(isDesktopEntryProgram("konsole", "/home/ana/bin/konsole"));  // not a system program folder
  EXPECT_FALSE(isDesktopEntryProgram("konsole", "/usr/bin/konsole-helper"));
  EXPECT_FALSE(isDesktopEntryProgram("bin/konsole", "/usr/bin/konsole"));
  EXPECT_FALSE(isDesktopEntryProgram("/opt/app/run", "/opt/app/run2"));
}

TEST(DesktopEntries, DataFolders) {
  using Paths = std::vector<std::filesystem::path>;
  // The arguments act as XDG_DATA_HOME, XDG_DATA_DIRS and the home folder. With the first two
  // unset, the standard defaults are used, the user's folder first.
  EXPECT_EQ(dataFolders(nullptr, nullptr, "/home/ana"),
            (Paths{"/home/ana/.local/share", "/usr/local/share", "/usr/share"}));
  // A list that is set replaces the defaults and keeps its order; its relative and empty parts are
  // dropped.
  EXPECT_EQ(dataFolders("/data", "/var/lib/flatpak/exports/share:relative::/usr/share", "/home/ana"),
            (Paths{"/data", "/var/lib/flatpak/exports/share", "/usr/share"}));
  EXPECT_EQ(dataFolders("relative", "", "/home/ana"),
            (Paths{"/home/ana/.local/share", "/usr/local/share", "/usr/share"}));
  EXPECT_EQ(dataFolders("", nullptr, ""), (Paths{"/usr/local/share", "/usr/share"}));
}

TEST(DesktopEntries, EarlierFoldersHideLaterOnes) {
  // The order is the precedence: the home folder stands first, so its files win over those of the
  // system.
  const std::vector<std::filesystem::path> folders{fixtures / "desktop-entries" / "home",
                                                   fixtures / "desktop-entries" / "system"};
  auto firefox = findDesktopFile("firefox-esr", folders);
  ASSERT_TRUE(firefox);
  EXPECT_EQ(*firefox, folders[0] / "applications" / "firefox-esr.desktop");
  auto entry = readDesktopEntry(*firefox);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name, "Firefox at work");
  EXPECT_EQ(entry->icon, "/home/ana/.local/share/icons/firefox-work.png");

  auto editor = findDesktopFile("org.gnome.TextEditor", folders);
  ASSERT_TRUE(editor);
  EXPECT_EQ(readDesktopEntry(*editor)->name, "Text Editor");
  EXPECT_TRUE(readDesktopEntry(*findDesktopFile("org.example.Helper", folders))->noDisplay);

  // A Hidden entry deletes the id, even though a later folder has it.
  auto gone = findDesktopFile("org.example.Gone", folders);
  // The search does return the hidden file, and reading it then gives nothing. Were the search to
  // skip it and go on, the later folder's entry would come back to life.
  ASSERT_TRUE(gone);
  EXPECT_EQ(readDesktopEntry(*gone), std::nullopt);

  EXPECT_EQ(findDesktopFile("org.example.Missing", folders), std::nullopt);
  // Joined to the folder, this id would lead to the existing firefox-esr.desktop, so it must be
  // refused for its form and not because no file is found.
  EXPECT_EQ(findDesktopFile("../applications/firefox-esr", folders), std::nullopt);
  EXPECT_EQ(findDesktopFile("", folders), std::nullopt);
  EXPECT_EQ(readDesktopEntry(folders[0] / "applications"), std::nullopt);  // a folder
  // This file has no end, so a reader that went on until one came would never return.
  EXPECT_EQ(readDesktopEntry("/dev/zero"), std::nullopt);
}

// Windows of apps started in no app unit are matched to their entries by
// class, as taskbars match them.
TEST(DesktopEntries, TheEntryOfAWindowClass) {
  ombrelith::testing::TestFolder root;
  root.write("home/applications/org.example.Editor.desktop", "[Desktop Entry]\nName=Editor\nStartupWMClass=Ed\n");
  root.write("home/applications/org.example.Gone.desktop", "[Desktop Entry]\nHidden=true\n");
  // The only file that claims the class Gone. If the hidden entry in the home folder did not block
  // this id, the row for gone below would find it.
  root.write("system/applications/org.example.Gone.desktop", "[Desktop Entry]\nName=Gone\nStartupWMClass=Gone\n");
  root.write("system/applications/firefox-esr.desktop", "[Desktop Entry]\nName=Firefox\n");
  // A rival for the class Ed, since its id ends in that word; the editor's StartupWMClass has to
  // win over it.
  root.write("system/applications/org.example.Ed.desktop", "[Desktop Entry]\nName=Not the editor\n");
  const std::vector<std::filesystem::path> folders{root / "home", root / "system"};
  const struct {
    const char* instance;
    const char* className;
    std::optional<std::filesystem::path> file;
  } cases[] = {
      {"ed", "Ed", root / "home/applications/org.example.Editor.desktop"},  // StartupWMClass before an id
      {"Ed", "Other", root / "home/applications/org.example.Editor.desktop"},  // or the instance
      {"Navigator", "firefox-esr", root / "system/applications/firefox-esr.desktop"},  // the id
      {"FIREFOX-ESR", "", root / "system/applications/firefox-esr.desktop"},  // letter case aside
      {"gone", "Gone", std::nullopt},  // hidden in an earlier folder
      {"scratch", "Scratch", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(findDesktopFileOfWindowClass(c.instance, c.className, folders), c.file) << c.instance;
}

TEST(DesktopEntries, TheFileALauncherNoted) {
  using namespace std::string_literals;
  // The text is laid out like a process's environment, with a zero byte after each variable. The s
  // suffix covers the joined literals and keeps those bytes; a plain C string would end after
  // HOME.
  const auto noted = "HOME=/home/ana\0GIO_LAUNCHED_DESKTOP_FILE=/usr/share/applications/org.gnome.gedit.desktop\0"
                     "GIO_LAUNCHED_DESKTOP_FILE_PID=4242\0"s;
  // The file counts only if the noted pid is the process's own, because children inherit both
  // variables from the program that was launched.
  EXPECT_EQ(launchedDesktopFile(noted, 4242), "/usr/share/applications/org.gnome.gedit.desktop");
  EXPECT_EQ(launchedDesktopFile(noted, 4243), std::nullopt) << "inherited by a later program";
  EXPECT_EQ(launchedDesktopFile("GIO_LAUNCHED_DESKTOP_FILE=/a/b.desktop\0"s, 1), std::nullopt) << "no pid noted";
  EXPECT_EQ(launchedDesktopFile("GIO_LAUNCHED_DESKTOP_FILE=b.desktop\0GIO_LAUNCHED_DESKTOP_FILE_PID=1"s, 1),
            std::nullopt)
      << "not a path";
  EXPECT_EQ(launchedDesktopFile("", 1), std::nullopt);
}

}  // namespace desktop_entries_tests
}  // namespace ombrelith::platform
