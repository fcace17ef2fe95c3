#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Platform/DesktopEntries.h"
#include "Testing/Fixtures.h"

namespace ombrelith::platform {
namespace desktop_entries_tests {

using ombrelith::testing::fixtures;

TEST(DesktopEntries, ParsesTheEntryGroupOnly) {
  auto entry = parseDesktopEntry(
      "# comment\n[Desktop Entry]\r\nName = Text\\sEditor\\\\\r\nName[de]=Texteditor\nName=Second\n"
      "Icon=org.gnome.TextEditor\nNoDisplay=true\n\n[Desktop Action new]\nName=New Window\nHidden=true\n");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name, "Text Editor\\");
  EXPECT_EQ(entry->icon, "org.gnome.TextEditor");
  EXPECT_TRUE(entry->noDisplay);
  EXPECT_FALSE(entry->hidden);

  EXPECT_EQ(parseDesktopEntry("[Desktop Entry]\nNoDisplay=True\nHidden=1\n"), DesktopEntry{});
  EXPECT_EQ(parseDesktopEntry("Name=x\n[Other]\nName=y\n"), std::nullopt);
  EXPECT_EQ(parseDesktopEntry(""), std::nullopt);
  EXPECT_EQ(parseDesktopEntry("[Desktop Entry]\nName=\xff"
                              "a\n")
                ->name,
            "\xEF\xBF\xBD"
            "a");
}

// The program an entry starts, matched against a process's executable.
TEST(DesktopEntries, TheProgramAnEntryStarts) {
  EXPECT_EQ(parseDesktopEntry("[Desktop Entry]\nExec=konsole %u\nExec=other\n")->exec, "konsole %u");
  EXPECT_TRUE(parseDesktopEntry("[Desktop Entry]\nExec=htop\nTerminal=true\n")->terminal);
  EXPECT_FALSE(parseDesktopEntry("[Desktop Entry]\nExec=htop\n")->terminal);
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
  EXPECT_EQ(dataFolders(nullptr, nullptr, "/home/ana"),
            (Paths{"/home/ana/.local/share", "/usr/local/share", "/usr/share"}));
  EXPECT_EQ(dataFolders("/data", "/var/lib/flatpak/exports/share:relative::/usr/share", "/home/ana"),
            (Paths{"/data", "/var/lib/flatpak/exports/share", "/usr/share"}));
  EXPECT_EQ(dataFolders("relative", "", "/home/ana"),
            (Paths{"/home/ana/.local/share", "/usr/local/share", "/usr/share"}));
  EXPECT_EQ(dataFolders("", nullptr, ""), (Paths{"/usr/local/share", "/usr/share"}));
}

TEST(DesktopEntries, EarlierFoldersHideLaterOnes) {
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
  ASSERT_TRUE(gone);
  EXPECT_EQ(readDesktopEntry(*gone), std::nullopt);

  EXPECT_EQ(findDesktopFile("org.example.Missing", folders), std::nullopt);
  EXPECT_EQ(findDesktopFile("../applications/firefox-esr", folders), std::nullopt);
  EXPECT_EQ(findDesktopFile("", folders), std::nullopt);
  EXPECT_EQ(readDesktopEntry(folders[0] / "applications"), std::nullopt);  // a folder
  EXPECT_EQ(readDesktopEntry("/dev/zero"), std::nullopt);
}

}  // namespace desktop_entries_tests
}  // namespace ombrelith::platform
