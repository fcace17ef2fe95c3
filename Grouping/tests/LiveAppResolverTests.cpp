#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Grouping/LiveAppResolver.h"
#include "Testing/TestFolder.h"

namespace ombrelith::grouping {
namespace live_app_resolver_tests {

namespace fs = std::filesystem;
using core::AppIdentity;
using core::ProcessReading;
using Kind = AppIdentity::Kind;

const fs::path session = fs::path(OMBRELITH_FIXTURES_DIR) / "desktop-session";
constexpr std::uint32_t user = 1000;

// The data folders of the fixture session, most important first.
std::vector<fs::path> folders(const fs::path& root) {
  return {root / "local-share", root / "usr-share", root / "flatpak-exports", root / "snapd-desktop"};
}

LiveAppResolver::Options options(const fs::path& root) {
  return {.roots = platform::SystemRoots::under(root), .dataFolders = folders(root), .userID = user};
}

ProcessReading reading(std::int32_t pid, std::int32_t parent, std::uint32_t uid, const std::string& name,
                       std::optional<std::string> path, bool complete = true) {
  return ProcessReading{.pid = pid,
                        .parentPID = parent,
                        .uid = uid,
                        .name = name,
                        .executablePath = std::move(path),
                        .startTime = core::dateFromReference(1000.0 + pid),
                        .isComplete = complete};
}

// One pass over the fixture session: the processes of its fake /proc as a
// process reader would give them.
std::vector<ProcessReading> sessionPass() {
  return {
      reading(1, 0, 0, "systemd", "/usr/lib/systemd/systemd", false),
      reading(2, 0, 0, "kthreadd", std::nullopt, false),
      reading(40, 2, 0, "kworker/0:1-events", std::nullopt, false),
      reading(400, 1, 0, "cron", "/usr/sbin/cron", false),
      reading(410, 1, 100, "dbus-daemon", "/usr/bin/dbus-daemon", false),
      reading(420, 1, 120, "gdm-wayland-session", "/usr/libexec/gdm-wayland-session"),
      reading(1000, 1, user, "systemd", "/usr/lib/systemd/systemd"),
      reading(1100, 1000, user, "gnome-shell", "/usr/bin/gnome-shell"),
      reading(2000, 1000, user, "gnome-text-editor", "/usr/bin/gnome-text-editor"),
      reading(2100, 1100, user, "firefox-esr", "/usr/lib/firefox-esr/firefox-esr"),
      reading(2101, 2100, user, "Isolated Web Content", "/usr/lib/firefox-esr/firefox-esr"),
      reading(2200, 1000, user, "gnome-terminal-server", "/usr/libexec/gnome-terminal-server"),
      reading(2210, 2200, user, "bash", "/usr/bin/bash"),
      reading(2220, 2210, user, "vim", "/usr/bin/vim.basic"),
      reading(2230, 2210, user, "cargo", "/home/ana/.cargo/bin/cargo"),
      reading(3000, 1100, user, "konsole", "/usr/bin/konsole"),
      reading(3010, 3000, user, "zsh", "/usr/bin/zsh"),
      reading(3020, 3010, user, "top", "/usr/bin/top"),
      reading(3100, 1000, user, "dolphin", "/usr/bin/dolphin"),
      reading(4000, 1100, user, "bwrap", "/usr/bin/bwrap"),
      reading(4001, 4000, user, "bwrap", "/usr/bin/bwrap"),
      reading(4002, 4001, user, "gnome-calculator", "/app/bin/gnome-calculator"),
      reading(5000, 1100, user, "spotify", "/snap/spotify/60/usr/share/spotify/spotify"),
      reading(6000, 1000, user, "gnome-calendar", "/usr/bin/gnome-calendar"),
      reading(6100, 1000, user, "evolution-alarm-notify", "/usr/libexec/evolution-data-server/evolution-alarm-notify"),
      reading(7000, 1, 0, "sshd", "/usr/sbin/sshd", false),
      reading(7010, 7000, user, "sshd", "/usr/sbin/sshd"),
      reading(7020, 7010, user, "bash", "/usr/bin/bash"),
      reading(7030, 7020, user, "python3", "/usr/bin/python3.11"),
      reading(7500, 1, user, "backupd", "/opt/backup/bin/backupd"),
      reading(8000, 1000, user, "ghost-app", "/opt/ghost/ghost-app"),
      reading(8100, 1000, user, "gone-app", "/opt/gone/gone-app"),
      reading(9000, 1, 1001, "firefox-esr", "/usr/lib/firefox-esr/firefox-esr", false),
      reading(9100, 2100, 65534, "sandbox-helper", "/usr/lib/firefox-esr/sandbox-helper"),
  };
}

struct Expected {
  std::int32_t pid;
  const char* id;
  Kind kind;
  const char* name = nullptr;     // checked when given
  const char* iconKey = nullptr;  // the desktop file, relative to the session folder
};

TEST(LiveAppResolver, FilesEveryProcessOfTheSession) {
  LiveAppResolver resolver(options(session));
  const auto pass = sessionPass();
  auto ids = resolver.resolve(pass);
  ASSERT_EQ(ids.size(), pass.size());

  const Expected expected[] = {
      // The system: kernel threads, services, service managers, system accounts.
      {1, "system", Kind::system, "Linux"},
      {2, "system", Kind::system},
      {40, "system", Kind::system},
      {400, "system", Kind::system},
      {410, "system", Kind::system},
      {420, "system", Kind::system},
      {1000, "system", Kind::system},
      {7000, "system", Kind::system},
      {7500, "system", Kind::system},  // the user's own program, run as a system service
      // Apps named by their unit and desktop entry.
      {2000, "org.gnome.TextEditor", Kind::app, "Text Editor", "usr-share/applications/org.gnome.TextEditor.desktop"},
      {2100, "firefox-esr", Kind::app, "Firefox (work)", "local-share/applications/firefox-esr.desktop"},
      {2101, "firefox-esr", Kind::app, "Firefox (work)"},
      {9100, "firefox-esr", Kind::app},  // the nobody account goes through the rules
      {3100, "org.kde.dolphin", Kind::app, "Dolphin"},
      {4000, "org.gnome.Calculator", Kind::app, "Calculator",
       "flatpak-exports/applications/org.gnome.Calculator.desktop"},
      {4002, "org.gnome.Calculator", Kind::app, "Calculator"},
      {5000, "spotify_spotify", Kind::app, "Spotify", "snapd-desktop/applications/spotify_spotify.desktop"},
      {6000, "org.gnome.Calendar", Kind::app, "Calendar"},
      // Not shown in menus and described under /usr: still an app of its own.
      {6100, "org.gnome.Evolution-alarm-notify", Kind::app, "Evolution Alarm Notify"},
      // Terminals, and what runs in them.
      {2200, "org.gnome.Terminal", Kind::terminal, "Terminal"},
      {2210, "org.gnome.Terminal", Kind::terminal},
      {2220, "org.gnome.Terminal", Kind::terminal},
      {2230, "org.gnome.Terminal", Kind::terminal},  // in a unit of its own: found through its parent
      {3000, "org.kde.konsole", Kind::terminal, "Konsole"},
      {3010, "org.kde.konsole", Kind::terminal},
      {3020, "org.kde.konsole", Kind::terminal},
      // Unclaimed processes of the user: their own rows, wherever their program lives.
      {1100, "other:gnome-shell", Kind::other, "gnome-shell"},
      {7010, "other:sshd", Kind::other},
      {7020, "other:bash", Kind::other},
      {7030, "other:python3", Kind::other, "python3"},
      {8000, "other:ghost-app", Kind::other},  // an app unit without a desktop entry
      {8100, "other:gone-app", Kind::other},   // its entry is hidden
      // Another user's.
      {9000, "system:otherUsers", Kind::system},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.pid);
    ASSERT_TRUE(ids.contains(e.pid));
    const auto& identity = ids.at(e.pid);
    EXPECT_EQ(identity.id, e.id);
    EXPECT_EQ(identity.kind, e.kind);
    if (e.name) {
      EXPECT_EQ(identity.name, e.name);
    }
    if (e.iconKey) {
      EXPECT_EQ(identity.iconKey, (session / e.iconKey).string());
    }
    if (e.kind == Kind::app || e.kind == Kind::terminal) {
      EXPECT_EQ(identity.bundleID, e.id);
    }
  }
}

// A copy of the fixture session that a test may change.
struct SessionCopy {
  const ombrelith::testing::TestFolder folder;
  const fs::path root = folder.path();
  SessionCopy() { fs::copy(session, root, fs::copy_options::recursive); }
};

// Run as root, root's own processes are the user's: those in an app unit, or
// started from a desktop entry's program, are that app's; only those with no
// app are the system's. The same entry match serves a user on a system with
// no app units.
TEST(LiveAppResolver, RootsOwnProcessesBelongToTheirApps) {
  SessionCopy copy;
  const auto write = [&copy](std::int32_t pid, std::int32_t parent, const std::string& comm,
                             std::optional<std::string> cgroup) {
    const auto folder = copy.root / "proc" / std::to_string(pid);
    fs::create_directories(folder);
    std::ofstream(folder / "stat") << pid << " (" << comm << ") S " << parent << " " << pid << " " << pid
                                   << " 0 -1 4194304 100 0 0 0 5 3 0 0 20 0 1 0 3000 8000000 300\n";
    // cgroup v1 only (no "0::" line), as on a system without systemd.
    std::ofstream(folder / "cgroup") << cgroup.value_or("1:name=openrc:/\n");
  };
  write(300, 1, "gnome-text-edit",
        "0::/user.slice/user-0.slice/user@0.service/app.slice/"
        "app-gnome-org.gnome.TextEditor-300.scope\n");
  write(310, 1, "konsole", std::nullopt);
  write(311, 310, "bash", std::nullopt);
  write(312, 311, "busy-loop", std::nullopt);
  write(320, 1, "busy-loop", std::nullopt);
  write(330, 1, "python3", std::nullopt);
  write(340, 1, "Xorg", std::nullopt);
  write(313, 311, "htop", std::nullopt);
  write(350, 1, "steam", std::nullopt);
  write(360, 1, "code", std::nullopt);
  write(370, 1, "gnome-calendar", std::nullopt);
  const auto entry = [&copy](const std::string& file, const std::string& lines) {
    std::ofstream(copy.root / file) << "[Desktop Entry]\nType=Application\n" << lines;
  };
  // A program an entry runs in a terminal; one that two shown entries start
  // (the launcher and a game it starts); one that a shown entry and a hidden
  // helper entry start.
  entry("usr-share/applications/htop.desktop", "Name=Htop\nExec=htop\nTerminal=true\n");
  entry("usr-share/applications/steam.desktop", "Name=Steam\nExec=/usr/games/steam %U\n");
  entry("local-share/applications/game-1.desktop", "Name=A Game\nExec=steam steam://rungameid/1\n");
  entry("usr-share/applications/code.desktop", "Name=Code\nExec=/usr/share/code/code %F\n");
  entry("usr-share/applications/code-url-handler.desktop",
        "Name=Code URL Handler\nNoDisplay=true\nExec=/usr/share/code/code --open-url %U\n");

  auto rootOptions = options(copy.root);
  rootOptions.userID = 0;
  LiveAppResolver resolver(rootOptions);
  const std::vector<ProcessReading> pass{
      reading(1, 0, 0, "init", "/sbin/init"),
      reading(300, 1, 0, "gnome-text-editor", "/usr/bin/gnome-text-editor"),
      reading(310, 1, 0, "konsole", "/usr/bin/konsole"),
      reading(311, 310, 0, "bash", "/usr/bin/bash"),
      reading(312, 311, 0, "busy-loop", "/root/busy-loop"),
      reading(320, 1, 0, "busy-loop", "/root/busy-loop"),
      reading(330, 1, 0, "python3", "/usr/bin/python3.11"),
      reading(340, 1, 0, "Xorg", "/usr/lib/xorg/Xorg"),
      reading(313, 311, 0, "htop", "/usr/bin/htop"),
      reading(350, 1, 0, "steam", "/usr/games/steam"),
      reading(360, 1, 0, "code", "/usr/share/code/code"),
      reading(370, 1, 120, "gnome-calendar", "/usr/bin/gnome-calendar"),
      reading(3100, 1000, user, "dolphin", "/usr/bin/dolphin"),
  };
  const auto ids = resolver.resolve(pass);
  const Expected expected[] = {
      {300, "org.gnome.TextEditor", Kind::app, "Text Editor"},  // its app unit
      {310, "org.kde.konsole", Kind::terminal, "Konsole"},      // no unit: the entry that starts /usr/bin/konsole
      {311, "org.kde.konsole", Kind::terminal},                 // and what runs in it
      {312, "org.kde.konsole", Kind::terminal},
      {313, "org.kde.konsole", Kind::terminal},  // a terminal program is the terminal's, not "Htop"
      {350, "system", Kind::system},             // two shown entries start it: neither is sure
      {360, "code", Kind::app, "Code"},          // the shown entry, not its hidden URL handler
      {370, "system", Kind::system},             // a system account's: never matched by name
      {320, "system", Kind::system},             // no app at all
      {330, "system", Kind::system},
      {340, "system", Kind::system},
      {1, "system", Kind::system},
      {3100, "system:otherUsers", Kind::system},  // another account's, for root
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.pid);
    ASSERT_TRUE(ids.contains(e.pid));
    EXPECT_EQ(ids.at(e.pid).id, e.id);
    EXPECT_EQ(ids.at(e.pid).kind, e.kind);
    if (e.name) {
      EXPECT_EQ(ids.at(e.pid).name, e.name);
    }
  }
}

TEST(LiveAppResolver, KnownProcessesAreNotLookedAtAgain) {
  SessionCopy copy;
  LiveAppResolver resolver(options(copy.root));
  const auto pass = sessionPass();
  const auto first = resolver.resolve(pass);

  // With nothing left to read, a pass of known processes answers the same.
  fs::remove_all(copy.root / "proc");
  fs::remove_all(copy.root / "usr-share");
  EXPECT_EQ(resolver.resolve(pass), first);

  // A reused pid (a new start) is a new process: resolved afresh.
  auto next = pass;
  next[8] = reading(2000, 1000, user, "editor-clone", "/opt/clone/editor-clone");
  next[8].startTime += std::chrono::seconds(5);
  EXPECT_EQ(resolver.resolve(next).at(2000), AppIdentity::other("editor-clone"));

  // A process that runs a new program is resolved again, from the unit it
  // was seen in (read once per process instance).
  next[8] = pass[8];
  next[8].executablePath = "/usr/bin/gnome-text-editor-2";
  EXPECT_EQ(resolver.resolve(next).at(2000).id, "org.gnome.TextEditor");
}

// Passes in pid order, as the live ones are, walk the last pass's entries
// rather than look each process up: ends, new processes, a pass out of
// order between them and a process that runs a new program and then its
// first one again all answer as a lookup would.
TEST(LiveAppResolver, PassesInPidOrderAnswerAsLookupsWould) {
  SessionCopy copy;
  LiveAppResolver resolver(options(copy.root));
  const auto pass = sessionPass();
  const auto full = resolver.resolve(pass);
  auto expected = [&](const std::vector<ProcessReading>& readings) {
    std::unordered_map<std::int32_t, AppIdentity> out;
    for (const auto& r : readings) out.insert_or_assign(r.pid, full.at(r.pid));
    return out;
  };
  std::vector<ProcessReading> everyOther, lastHalf(pass.begin() + 17, pass.end());
  for (std::size_t i = 0; i < pass.size(); i += 2) everyOther.push_back(pass[i]);
  const std::vector<ProcessReading> reversed(pass.rbegin(), pass.rend());
  const std::vector<std::vector<ProcessReading>> passes{everyOther, pass, lastHalf, reversed, pass, {}, pass};
  for (std::size_t i = 0; i < passes.size(); ++i)
    EXPECT_EQ(resolver.resolve(passes[i]), expected(passes[i])) << "pass " << i;

  // pid 2000 runs a new program, then its first one again.
  auto exec = pass;
  exec[8].executablePath = "/usr/bin/gnome-text-editor-2";
  auto withNewProgram = expected(pass);
  withNewProgram.at(2000) = resolver.resolve(exec).at(2000);
  EXPECT_EQ(resolver.cachedIdentityCount(), pass.size() + 1);
  // Both programs are known now: nothing is read again.
  fs::remove_all(copy.root / "proc");
  fs::remove_all(copy.root / "usr-share");
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(resolver.resolve(pass), full) << "round " << round;
    EXPECT_EQ(resolver.resolve(exec), withNewProgram) << "round " << round;
  }
  EXPECT_EQ(resolver.cachedIdentityCount(), pass.size() + 1);
}

TEST(LiveAppResolver, ForgetsEndedProcessesOnlyOnPassesWithNewOnes) {
  LiveAppResolver resolver(options(session));
  const auto pass = sessionPass();
  EXPECT_TRUE(resolver.resolve({}).empty());
  resolver.resolve(pass);
  EXPECT_EQ(resolver.cachedIdentityCount(), pass.size());

  // Few processes left, all known: the cache stays as it is.
  const std::vector<ProcessReading> few{pass[8], pass[9], pass[10]};
  EXPECT_EQ(resolver.resolve(few).size(), 3u);
  EXPECT_EQ(resolver.cachedIdentityCount(), pass.size());

  // One new process: now the cache is cut back to the pass.
  auto withNew = few;
  withNew.push_back(reading(2102, 2100, user, "Web Content", "/usr/lib/firefox-esr/firefox-esr"));
  auto ids = resolver.resolve(withNew);
  EXPECT_EQ(ids.at(2102).id, "firefox-esr");  // no unit of its own here: found through its parent
  EXPECT_EQ(resolver.cachedIdentityCount(), 4u);
}

TEST(LiveAppResolver, TheKeptAnswerHoldsExactlyThePidsOfEachPass) {
  LiveAppResolver resolver(options(session));
  const auto pass = sessionPass();
  const auto full = resolver.resolve(pass);  // a copy: the answer changes with the next call
  const std::vector<ProcessReading> reversed(pass.rbegin() + 2, pass.rend() - 3);
  std::vector<ProcessReading> twice{pass[5], pass[2], pass[5]};
  const std::vector<std::vector<ProcessReading>> passes{reversed, twice, {pass[1]}, {}, pass};
  for (std::size_t i = 0; i < passes.size(); ++i) {
    std::unordered_map<std::int32_t, AppIdentity> expected;
    for (const auto& r : passes[i]) expected.insert_or_assign(r.pid, full.at(r.pid));
    EXPECT_EQ(resolver.resolve(passes[i]), expected) << "pass " << i;
  }
}

TEST(LiveAppResolver, TheFirstReadingOfAPidIsTheOneItsChildrenSee) {
  LiveAppResolver resolver(options(session));
  auto pass = sessionPass();
  // pid 7020 read twice in one pass: first as a child of the terminal's shell.
  pass.insert(pass.begin(), reading(7020, 2210, user, "bash", "/usr/bin/bash"));
  auto ids = resolver.resolve(pass);
  EXPECT_EQ(ids.at(7030).id, "org.gnome.Terminal");
}

TEST(LiveAppResolver, ResponsibleProcessesComeFirst) {
  auto o = options(session);
  o.responsible = [](std::int32_t pid) -> std::optional<std::int32_t> {
    if (pid == 7030) return 2000;
    return std::nullopt;
  };
  LiveAppResolver resolver(std::move(o));
  EXPECT_EQ(resolver.resolve(sessionPass()).at(7030).id, "org.gnome.TextEditor");
}

TEST(LiveAppResolver, DesktopFilesAreCheckedAgainAfterFiveMinutes) {
  SessionCopy copy;
  core::ContinuousClock::time_point now{};
  auto o = options(copy.root);
  o.now = [&now] { return now; };
  LiveAppResolver resolver(std::move(o));

  const fs::path file = copy.root / "usr-share" / "applications" / "org.gnome.Calendar.desktop";
  auto rewrite = [&](const std::string& name, bool keepDate) {
    const auto date = fs::last_write_time(file);
    std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=" << name << "\n";
    fs::last_write_time(file, keepDate ? date : date + std::chrono::seconds(10));
  };
  auto name = [&] { return resolver.bundleInfo(file.string()).value().name; };

  EXPECT_EQ(name(), "Calendar");
  EXPECT_EQ(resolver.bundleInfo(file.string())->bundleID, "org.gnome.Calendar");

  rewrite("Calendar 2", true);
  now += std::chrono::seconds(299);
  EXPECT_EQ(name(), "Calendar");  // not looked at
  now += std::chrono::seconds(2);
  EXPECT_EQ(name(), "Calendar");  // looked at: the date did not change
  now += std::chrono::seconds(299);
  rewrite("Calendar 3", false);
  EXPECT_EQ(name(), "Calendar");  // the last look was 299 seconds ago
  now += std::chrono::seconds(2);
  EXPECT_EQ(name(), "Calendar 3");

  // The running app takes its name through the same cache.
  EXPECT_EQ(resolver.resolve(sessionPass()).at(6000).name, "Calendar 3");

  // A path with no readable date stays as it was cached.
  const std::string missing = (copy.root / "usr-share" / "applications" / "org.example.Later.desktop").string();
  EXPECT_EQ(resolver.bundleInfo(missing), std::nullopt);
  now += std::chrono::seconds(301);
  EXPECT_EQ(resolver.bundleInfo(missing), std::nullopt);
}

}  // namespace live_app_resolver_tests
}  // namespace ombrelith::grouping
