#include "Protections/LiveSecurity.h"

#include <mutex>
#include <set>

#include <gtest/gtest.h>

#include "Protections/LiveUnlocks.h"
#include "Protections/UnlockJournal.h"
#include "Testing/Fixtures.h"
#include "Testing/TestFolder.h"

namespace ombrelith::protections {
namespace {

using core::PermissionKind;
using testing::TestFolder;

using Table = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Answers each tool from a table; a tool missing from it cannot start.
LiveSecurity::ToolRun tools(std::map<std::string, std::string> answers) {
  return [answers](const std::string& path, const std::vector<std::string>&, double) -> std::optional<std::string> {
    auto found = answers.find(path);
    if (found == answers.end()) return std::nullopt;
    return found->second;
  };
}

// A system bus that nobody listens on.
constexpr const char* noBus = "unix:path=/nonexistent/bus";

LiveSecurity::PortalLookup noPortal() {
  return [](const std::string&) -> std::optional<Table> { return std::nullopt; };
}

TEST(LiveSecurityTest, SettingsFromTheMachinesFilesAndTools) {
  TestFolder tree;
  tree.write("proc/self/mountinfo", "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n");
  tree.write("sys/class/block/sda2/dev", "8:2\n");
  std::filesystem::create_directories(tree / "sys/dev/block");
  std::filesystem::create_directory_symlink(tree / "sys/class/block/sda2", tree / "sys/dev/block/8:2");
  tree.write("etc/ufw/ufw.conf", "ENABLED=yes\n");
  LiveSecurity security("/nonexistent", platform::SystemRoots::under(tree.path()), noBus,
                        tools({{"/usr/bin/apt-config",
                                "APT::Periodic::Update-Package-Lists \"1\";\n"
                                "APT::Periodic::Unattended-Upgrade \"1\";\n"
                                "Unattended-Upgrade::Origins-Pattern:: \"label=Debian-Security\";\n"}}),
                        noPortal());
  core::SecuritySettings expected{false, true, std::nullopt, std::nullopt, true, false};
  // No access control, Secure Boot or lockdown in this tree: not available.
  EXPECT_EQ(security.settings(), expected);

  // The kernel's protections stand in for program assessment and system
  // integrity protection, which stay unknown.
  tree.write("sys/module/apparmor/parameters/enabled", "Y\n");
  tree.write("sys/firmware/efi/efivars/SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c",
             std::string("\x06\x00\x00\x00\x00", 5));
  tree.write("sys/kernel/security/lockdown", "[none] integrity confidentiality\n");
  expected.accessControl = {core::AccessControl::Module::appArmor, core::ProtectionState::on};
  expected.secureBoot = core::ProtectionState::off;
  expected.lockdown = {core::ProtectionState::off, "none"};
  EXPECT_EQ(security.settings(), expected);

  // Without a readable APT configuration both update flags stay unknown.
  LiveSecurity bare("/nonexistent", platform::SystemRoots::under(tree.path() / "none"), noBus, tools({}), noPortal());
  EXPECT_EQ(bare.settings(), core::SecuritySettings{});
}

TEST(LiveSecurityTest, PermissionsComeFromThePortalStoreOrAreUnreadable) {
  // The kinds this system has no store for are not reported at all.
  LiveSecurity without("/h", {}, noBus, tools({}), noPortal());
  EXPECT_EQ(without.permissions(),
            core::PermissionsReading::read({}, {PermissionKind::camera, PermissionKind::microphone}));

  LiveSecurity with("/h", {}, noBus, tools({}), [](const std::string& device) -> std::optional<Table> {
    if (device == "camera") return Table{{"org.example.Chat", {"yes"}}, {"org.example.Ask", {"ask"}}};
    return Table{{"org.example.Recorder", {"no"}}};
  });
  const auto reading = with.permissions();
  const std::vector<core::AppPermission> rows = {
      {PermissionKind::camera, "org.example.Chat", false, true, std::nullopt, std::nullopt},
      {PermissionKind::microphone, "org.example.Recorder", false, false, std::nullopt, std::nullopt}};
  EXPECT_EQ(reading, core::PermissionsReading::read(rows, {}));
}

TEST(LiveSecurityTest, TaintingModulesAreTheKernelExtensions) {
  TestFolder tree;
  tree.write("sys/module/vboxdrv/taint", "OE\n");
  tree.write("sys/module/vboxdrv/version", "7.0.14 r161095\n");
  tree.write("sys/module/ext4/taint", "\n");
  LiveSecurity security("/h", platform::SystemRoots::under(tree.path()), noBus, tools({}), noPortal());
  const std::vector<core::SystemExtensionItem> expected = {{core::SystemExtensionItem::Kind::kernelExtension,
                                                            "vboxdrv", "vboxdrv", "7.0.14 r161095", std::nullopt,
                                                            std::nullopt, true}};
  EXPECT_EQ(security.systemExtensions(), expected);
}

TEST(LiveSecurityTest, BrowsersAreReadAtTheirLinuxHomes) {
  TestFolder home;
  home.write(".config/google-chrome/Default/Extensions/abc/1_0/manifest.json", R"({"name":"Grammar","version":"1"})");
  home.write(".config/chromium/Default/Extensions/def/2_0/manifest.json", R"({"name":"Reader","version":"2"})");
  const std::string addon = R"({"type":"extension","location":"app-profile","active":false,"id":)";
  home.write(".mozilla/firefox/x.default/extensions.json", R"({"addons":[)" + addon + R"("a@b"}]})");
  // Firefox's snap and flatpak keep profiles of their own; one add-on in two
  // of them is listed once.
  home.write("snap/firefox/common/.mozilla/firefox/y.default/extensions.json",
             R"({"addons":[)" + addon + R"("c@d"},)" + addon + R"("a@b"}]})");
  home.write(".var/app/org.mozilla.firefox/.mozilla/firefox/z.default/extensions.json",
             R"({"addons":[)" + addon + R"("e@f"}]})");
  LiveSecurity security(home.path().string(), {}, noBus, tools({}), noPortal());
  const auto reading = security.browserExtensions();
  std::vector<std::pair<core::Browser, std::string>> found;
  for (const auto& extension : reading.extensions) found.emplace_back(extension.browser, extension.identifier);
  const std::vector<std::pair<core::Browser, std::string>> expected = {{core::Browser::chrome, "abc"},
                                                                       {core::Browser::chromium, "def"},
                                                                       {core::Browser::firefox, "a@b"},
                                                                       {core::Browser::firefox, "c@d"},
                                                                       {core::Browser::firefox, "e@f"}};
  EXPECT_EQ(found, expected);
  EXPECT_TRUE(reading.blocked.empty());
}

core::Date journalUnix(double seconds) { return core::dateFromReference(seconds - core::ReferenceClock::unixOffset); }

// Alice's reading on a disk where the package manager installed these
// programs.
UnlockJournal::Reader alice() {
  static const std::set<std::string, std::less<>> installed{
      "/usr/libexec/gdm-session-worker", "/usr/sbin/lightdm", "/usr/bin/sudo", "/usr/bin/i3lock",
      "/usr/bin/swaylock", "/usr/bin/xscreensaver", "/usr/lib/x86_64-linux-gnu/libexec/kscreenlocker_greet"};
  return {"1000", [](std::string_view path) { return installed.contains(path); }};
}

TEST(LiveUnlocksTest, ReadsTheJournalOnlyWherePermitted) {
  using Why = core::UnlockReading::Unreadable::Why;
  std::vector<platform::JournalCommand> commands;
  const std::string journal = testing::TestFolder::read(testing::fixtures / "journal-auth.json");
  auto run = [&](const platform::JournalCommand& command) -> std::optional<std::string> {
    commands.push_back(command);
    return journal;
  };
  const core::Date now = journalUnix(1'766'850'000.2);

  // Without the journal's groups nothing is run, and the answer says why.
  LiveUnlocks closed([] { return false; }, run, alice());
  EXPECT_EQ(closed.unlocks(now), core::UnlockReading::unreadable(Why::notPermitted));
  EXPECT_TRUE(commands.empty());

  LiveUnlocks open([] { return true; }, run, alice());
  const auto reading = open.unlocks(now);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].path, "/usr/bin/journalctl");
  const auto& arguments = commands[0].arguments;
  const auto has = [&](const std::string& argument) {
    return std::ranges::find(arguments, argument) != arguments.end();
  };
  EXPECT_TRUE(has("--output=json"));
  EXPECT_TRUE(has("--until=@1766850001"));
  EXPECT_TRUE(has("--since=@" + std::to_string(1'766'850'001 - 30 * 86'400)));
  EXPECT_TRUE(has("SYSLOG_FACILITY=10"));
  EXPECT_TRUE(has("--output-fields=MESSAGE,SYSLOG_IDENTIFIER,_PID,_UID,_EXE,_COMM,_SYSTEMD_UNIT"));

  // The login after a restart (its process opens a session), sshd's failure,
  // a keyring line of another program, an entry in bytes and broken lines
  // count for nothing; nor do the failures and the unlock that logger wrote
  // in the display manager's and sudo's words, or a locker's name on a
  // program of the user's. Nor does what another user's locker or sudo
  // wrote (with code of theirs preloaded, it writes anything), or what
  // copies of logger named i3lock and sudo in a folder mounted over
  // /usr/local/bin wrote. A locker replaced on disk while it ran counts.
  core::UnlockLogReading expected;
  expected.unlocks = {{journalUnix(1'766'840'000), core::UnlockMethod::password},
                      {journalUnix(1'766'810'004), core::UnlockMethod::password}};
  expected.failures = {{journalUnix(1'766'846'000), core::FailedUnlock::Kind::password},
                       {journalUnix(1'766'820'000), core::FailedUnlock::Kind::password},
                       {journalUnix(1'766'810'000), core::FailedUnlock::Kind::password}};
  expected.coveredFrom = journalUnix(1'766'800'000);
  EXPECT_EQ(reading, core::UnlockReading::read(expected));

  // journalctl failing, or a moment no journal covers.
  LiveUnlocks failing([] { return true; }, [](const platform::JournalCommand&) { return std::optional<std::string>(); });
  EXPECT_EQ(failing.unlocks(now), core::UnlockReading::unreadable(Why::unknown));
  EXPECT_EQ(open.unlocks(core::dateFromReference(1e300)), core::UnlockReading::unreadable(Why::unknown));
  // An empty journal is a reading with nothing in it.
  LiveUnlocks empty([] { return true; }, [](const platform::JournalCommand&) { return std::optional<std::string>(""); });
  EXPECT_EQ(empty.unlocks(now), core::UnlockReading::read({}));
}

TEST(UnlockJournalTest, EntriesAreSortedCutAndBounded) {
  const std::string longMessage(5000, 'x');
  const std::string text = R"({"__REALTIME_TIMESTAMP":"2000000","MESSAGE":"later"})" "\n"
                           R"({"__REALTIME_TIMESTAMP":"1000000","MESSAGE":")" + longMessage + R"("})" "\n";
  const auto entries = UnlockJournal::entries(text);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].message.size(), UnlockJournal::messageBytes);
  EXPECT_EQ(entries[1].message, "later");
  EXPECT_EQ(UnlockJournal::entries(text, 1).size(), 1u);
  EXPECT_EQ(UnlockJournal::pamService("pam_unix(gdm-password:auth): authentication failure"), "gdm-password");
  EXPECT_EQ(UnlockJournal::pamService("pam_unix(:auth)"), "");
  EXPECT_EQ(UnlockJournal::pamService("gkr-pam: unlocked login keyring"), "");
}

// Only the fields the journal itself fills in decide who wrote an entry;
// what the sender wrote (its identifier, its message) never does.
TEST(UnlockJournalTest, OnlyTheDisplayManagerLockersAndSudoAreBelieved) {
  struct Case {
    const char* name;
    const char* uid;
    const char* exe;
    const char* comm;
    const char* unit;
    bool trusted;
  };
  const Case cases[] = {
      {"another user's locker", "1001", "/usr/bin/swaylock", "swaylock", "user@1001.service", false},
      {"another user's sudo", "1001", "/usr/bin/sudo", "sudo", "session-5.scope", false},
      {"no user", "", "/usr/bin/sudo", "sudo", "session-5.scope", false},
      {"a copy in /usr/local", "1000", "/usr/local/bin/i3lock", "i3lock", "session-2.scope", false},
      {"a program the package manager did not install", "1000", "/usr/bin/xsecurelock-copy/authproto_pam",
       "authproto_pam", "session-2.scope", false},
      {"gdm's worker", "0", "/usr/libexec/gdm-session-worker", "gdm-session-wor", "session-2.scope", true},
      {"lightdm", "0", "/usr/sbin/lightdm", "lightdm", "lightdm.service", true},
      {"the display manager's service, its program unread", "0", "", "", "gdm.service", true},
      {"sudo, run by the user", "1000", "/usr/bin/sudo", "sudo", "session-2.scope", true},
      {"a locker", "1000", "/usr/bin/swaylock", "swaylock", "user@1000.service", true},
      {"KDE's locker, its name cut to 15 bytes", "1000", "/usr/lib/x86_64-linux-gnu/libexec/kscreenlocker_greet",
       "kscreenlocker_g", "session-2.scope", true},
      {"logger", "1000", "/usr/bin/logger", "logger", "session-2.scope", false},
      {"logger gone before the journal saw it", "1000", "", "", "", false},
      {"a display manager's program run by a user", "1000", "/usr/sbin/lightdm", "lightdm", "session-2.scope", false},
      {"the display manager's service claimed by a user", "1000", "", "", "lightdm.service", false},
      {"a locker's name outside the system's folders", "1000", "/home/alice/i3lock", "i3lock", "session-2.scope",
       false},
      {"a path that climbs out of them", "1000", "/usr/../home/alice/i3lock", "i3lock", "session-2.scope", false},
      {"a locker's program under another name", "1000", "/usr/bin/i3lock", "logger", "session-2.scope", false},
      {"a locker's program without a name", "1000", "/usr/bin/i3lock", "", "session-2.scope", false},
  };
  for (const auto& c : cases) {
    UnlockJournal::Entry entry;
    entry.identifier = "gdm-password]";
    entry.message = "pam_unix(gdm-password:auth): authentication failure";
    entry.uid = c.uid;
    entry.exe = c.exe;
    entry.comm = c.comm;
    entry.unit = c.unit;
    EXPECT_EQ(UnlockJournal::fromTrustedSender(entry, alice()), c.trusted) << c.name;
  }
}

// What the disk says of a program: the real system's folders, and dpkg's
// lists from a fixture.
TEST(UnlockJournalTest, ProgramsAreTheSystemsOnlyAsInstalled) {
  std::error_code error;
  if (!std::filesystem::is_regular_file("/usr/bin/logger", error))
    GTEST_SKIP() << "no /usr/bin/logger to stand for an installed program";
  TestFolder lists;
  lists.write("util-linux.list", "/.\n/usr\n/usr/bin\n/usr/bin/logger\n");
  lists.write("other.list", "/usr/bin/logger-not\n");
  TestFolder unlisted;
  unlisted.write("other.list", "/usr/bin/logger-not\n/usr/bin/logger.d\n");
  TestFolder merged;  // a package of before the merged /usr
  merged.write("bsdutils.list", "/bin/logger\n");
  TestFolder ownFolder;
  ownFolder.write("i3lock", "#!/bin/sh\n");
  const auto own = (ownFolder / "i3lock").string();
  struct Case {
    std::string path;
    std::filesystem::path lists;
    bool installed;
  };
  const Case cases[] = {
      {"/usr/bin/logger", lists.path(), true},
      {"/usr/bin/logger (deleted)", lists.path(), true},
      {"/usr/bin/logger", merged.path(), true},
      {"/usr/bin/logger", unlisted.path(), false},
      {"/usr/bin/logger", "/nonexistent/dpkg/info", true},  // no dpkg: the folders alone
      {"/usr/bin/../bin/logger", lists.path(), false},
      {"/usr/bin/./logger", lists.path(), false},
      {"/usr/bin//logger", lists.path(), false},
      {"/usr/bin", lists.path(), false},
      {"/usr/bin/", lists.path(), false},
      {"/usr/bin/no-such-program-here", lists.path(), false},
      {"/usr/local/bin/logger", lists.path(), false},
      {"usr/bin/logger", lists.path(), false},
      {own, "/nonexistent/dpkg/info", false},
  };
  for (const auto& c : cases) EXPECT_EQ(UnlockJournal::systemProgram(c.path, c.lists), c.installed) << c.path;
  // Through a link: /bin on a merged /usr is one.
  if (std::filesystem::is_symlink("/bin", error)) {
    EXPECT_FALSE(UnlockJournal::systemProgram("/bin/logger", "/nonexistent/dpkg/info"));
  }
}

}  // namespace
}  // namespace ombrelith::protections
