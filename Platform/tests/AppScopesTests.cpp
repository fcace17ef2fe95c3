/*
 * Checks how systemd unit names, cgroup paths and /proc stat lines are turned into a desktop ID
 * and a "belongs to the system" flag. The first four tests feed plain strings to the parsers,
 * mostly from tables whose failing row is printed with the message. The last one goes through a
 * fixture /proc tree, where one call returns both answers for a process ID. The tests share no
 * state and can run in any order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Platform/AppScopes.h"
#include "Testing/Fixtures.h"

namespace ombrelith::platform {
namespace app_scopes_tests {

using ombrelith::testing::fixtures;

// A plain "-" separates the parts of a unit name, and a dash inside a part is written \x2d.
// "app-gnome-firefox\x2desr-2100.scope" therefore splits into app, gnome, firefox\x2desr and 2100,
// and the third part unescapes to firefox-esr. Unescaping before the split would add a separator
// and lose "firefox". The doubled backslashes are C++ spelling for one.
TEST(AppScopes, UnitNamesNameDesktopIDs) {
  struct Case {
    const char* unit;
    // nullopt means that the unit names no app. That also covers ids that decode to something
    // unfit as a file name, such as one with "/" or a leading dot.
    std::optional<std::string> id;
  };
  // The suffix decides how the rest is read: "app-org.gnome.TextEditor.scope" lacks its random
  // part and gives nothing, while the same shape ending in .service is complete.
  const Case cases[] = {
      // Scopes: launcher optional, random part required.
      {"app-gnome-org.gnome.TextEditor-4242.scope", "org.gnome.TextEditor"},
      {"app-org.kde.konsole-8f2c1d.scope", "org.kde.konsole"},
      {"app-KDE-org.kde.dolphin-3100.scope", "org.kde.dolphin"},
      {"app-flatpak-org.gnome.Calculator-12345.scope", "org.gnome.Calculator"},
      {"app-gnome-firefox\\x2desr-2100.scope", "firefox-esr"},
      {"app-gnome-org.gnome.Evolution\\x2dalarm\\x2dnotify-9.scope", "org.gnome.Evolution-alarm-notify"},
      {"app-org.gnome.TextEditor.scope", std::nullopt},
      // Services: launcher optional, instance after "@" optional.
      {"app-org.gnome.Calendar@6000.service", "org.gnome.Calendar"},
      {"app-gnome-org.gnome.Nautilus@autostart.service", "org.gnome.Nautilus"},
      {"app-org.gnome.Calendar.service", "org.gnome.Calendar"},
      // An app's own slice; a dash makes it a nested slice of another name.
      {"app-org.gnome.Terminal.slice", "org.gnome.Terminal"},
      {"app-gnome-org.gnome.Terminal.slice", std::nullopt},
      {"app.slice", std::nullopt},
      // Snap scopes: "<snap>_<app>".
      {"snap.spotify.spotify-4c1d2f3e-aaaa-bbbb-cccc-0123456789ab.scope", "spotify_spotify"},
      {"snap.code.url-handler-4c1d2f3e-aaaa-bbbb-cccc-0123456789ab.scope", "code_url-handler"},
      {"snap.firefox.firefox.4c1d2f3e-aaaa-bbbb-cccc-0123456789ab.scope", "firefox_firefox"},
      {"snap.spotify.spotify-12.scope", std::nullopt},
      {"snap.lxd.daemon.service", std::nullopt},
      // Other units, and ids that could not name a file.
      {"vte-spawn-0d7c1f7e-3e8a-4c4e-9b1f-2f1f6a1c2b3d.scope", std::nullopt},
      {"session-3.scope", std::nullopt},
      {"gnome-terminal-server.service", std::nullopt},
      {"app-gnome-..\\x2f..\\x2fetc\\x2fpasswd-1.scope", std::nullopt},
      {"app-gnome-\\x2ehidden-1.scope", std::nullopt},
      {"app-gnome-\\xff-1.scope", std::nullopt},
      {"app--1.scope", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(desktopIDOfUnit(c.unit), c.id) << c.unit;
}

TEST(AppScopes, EscapesAreUndoneOnlyWhenWellFormed) {
  // Hex digits count in either case: \x2d becomes "-" and \x2F becomes "/".
  EXPECT_EQ(unescapeUnitName("a\\x2db\\x2Fc"), "a-b/c");
  // An escape cut off after one digit stays as it was written.
  EXPECT_EQ(unescapeUnitName("a\\x2"), "a\\x2");
  // The same holds for digits that are not hex and for a lone backslash at the end, so no input
  // makes the function fail or shortens the text.
  EXPECT_EQ(unescapeUnitName("a\\xzz\\"), "a\\xzz\\");
}

TEST(AppScopes, CgroupPaths) {
  struct Case {
    const char* path;
    std::optional<std::string> id;
    // Answered separately from the id: a login session's scope has neither an app nor the system
    // flag, so a missing id must not be taken for a system process.
    bool system;
  };
  const Case cases[] = {
      {"/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.gnome.TextEditor-4242.scope",
       "org.gnome.TextEditor", false},
      // A shell a terminal spawned in its own scope inside the terminal's slice.
      {"/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.gnome.Terminal.slice/"
       "vte-spawn-0d7c1f7e-3e8a-4c4e-9b1f-2f1f6a1c2b3d.scope",
       "org.gnome.Terminal", false},
      {"/user.slice/user-1000.slice/session-3.scope", std::nullopt, false},
      {"/user.slice/user-1000.slice/user@1000.service/session.slice/org.gnome.Shell@wayland.service", std::nullopt,
       false},
      {"/system.slice/cron.service", std::nullopt, true},
      {"/system.slice/snap.lxd.daemon.service", std::nullopt, true},
      {"/init.scope", std::nullopt, true},
      {"/user.slice/user-1000.slice/user@1000.service/init.scope", std::nullopt, true},
      {"/", std::nullopt, false},
      {"", std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(desktopIDOfCgroup(c.path), c.id) << c.path;
    EXPECT_EQ(isSystemCgroup(c.path), c.system) << c.path;
  }
  // Lines have the form id:controllers:path, and the unified hierarchy is the one with id 0 and no
  // controllers. The pids line is passed over although it comes first, and the newline is not part
  // of the path.
  EXPECT_EQ(unifiedCgroupPath("12:pids:/a\n0::/b/c.scope\n"), "/b/c.scope");
  // A named hierarchy is no substitute for the missing "0::" line.
  EXPECT_EQ(unifiedCgroupPath("1:name=systemd:/a\n"), std::nullopt);
}

// After the name come the state, the parent and, five fields further on, the flags. The name may
// itself hold spaces and brackets, so the fields have to be counted from the last ")". In "500 (a)
// b) S 1 …" counting from the first one would shift them all and miss the flags.
TEST(AppScopes, KernelThreads) {
  struct Case {
    const char* stat;
    bool kernel;
  };
  const Case cases[] = {
      {"2 (kthreadd) S 0 0 0 0 -1 2129984 0 0", true},                 // the flag
      {"40 (kworker/0:1 (x)) I 2 0 0 0 -1 0 0 0", true},               // the parent
      {"500 (cron) S 1 500 500 0 -1 4194560 100 0", false},
      {"500 (a) b) S 1 500 500 0 -1 2129984 100 0", true},            // ")" in the name
      {"500 (cron) S 1 500 500 0", false},                            // cut short
      {"not a stat line", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isKernelThreadStat(c.stat), c.kernel) << c.stat;
}

TEST(AppScopes, ReadsTheGivenProc) {
  // Just the proc root is replaced; the other roots keep their defaults.
  SystemRoots roots{.proc = fixtures / "app-scopes" / "proc"};
  EXPECT_EQ(readProcessScope(2, roots), (ProcessScope{std::nullopt, true}));
  EXPECT_EQ(readProcessScope(40, roots), (ProcessScope{std::nullopt, true}));
  EXPECT_EQ(readProcessScope(500, roots), (ProcessScope{std::nullopt, true}));
  // The escaped dash is undone on this path too.
  EXPECT_EQ(readProcessScope(2100, roots), (ProcessScope{"firefox-esr", false}));
  EXPECT_EQ(readProcessScope(2200, roots), (ProcessScope{"firefox-esr", false}));  // hybrid hierarchy
  // A process may exit between being listed and being read, so a missing folder gives an empty
  // scope and no error.
  EXPECT_EQ(readProcessScope(9999, roots), ProcessScope{});                        // gone
  EXPECT_EQ(readProcessScope(0, roots), ProcessScope{});
}

}  // namespace app_scopes_tests
}  // namespace ombrelith::platform
