#include "Protections/LiveSecurity.h"

#include <mutex>

#include <gtest/gtest.h>

#include "Protections/LiveUnlocks.h"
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

LiveSecurity::PortalLookup noPortal() {
  return [](const std::string&) -> std::optional<Table> { return std::nullopt; };
}

TEST(LiveSecurityTest, FirewallPrefersRunningFirewalldThenUfw) {
  struct Case {
    std::optional<std::string> firewalld;
    std::optional<bool> ufw;
    std::optional<bool> expected;
  };
  const std::vector<Case> cases = {
      {"running\n", false, true},       {"not running\n", true, true}, {"not running\n", false, false},
      {"not running\n", std::nullopt, false}, {std::nullopt, true, true},   {std::nullopt, false, false},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LiveSecurity::firewall(c.firewalld, c.ufw), c.expected) << c.firewalld.value_or("-");
}

TEST(LiveSecurityTest, SettingsFromTheMachinesFilesAndTools) {
  TestFolder tree;
  tree.write("proc/self/mountinfo", "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n");
  tree.write("sys/class/block/sda2/dev", "8:2\n");
  std::filesystem::create_directories(tree / "sys/dev/block");
  std::filesystem::create_directory_symlink(tree / "sys/class/block/sda2", tree / "sys/dev/block/8:2");
  tree.write("etc/ufw/ufw.conf", "ENABLED=yes\n");
  LiveSecurity security("/nonexistent", platform::SystemRoots::under(tree.path()),
                        tools({{"/usr/bin/apt-config", "APT::Periodic::Update-Package-Lists \"1\";\n"
                                                       "APT::Periodic::Unattended-Upgrade \"1\";\n"
                                                       "Unattended-Upgrade::Origins-Pattern:: \"label=Debian-Security\";\n"}}),
                        noPortal());
  const core::SecuritySettings expected{false, true, std::nullopt, std::nullopt, true, false};
  EXPECT_EQ(security.settings(), expected);

  // Without a readable APT configuration both update flags stay unknown.
  LiveSecurity bare("/nonexistent", platform::SystemRoots::under(tree.path() / "none"), tools({}), noPortal());
  EXPECT_EQ(bare.settings(), core::SecuritySettings{});
}

TEST(LiveSecurityTest, PermissionsComeFromThePortalStoreOrAreUnreadable) {
  LiveSecurity without("/h", {}, tools({}), noPortal());
  const auto all = core::allCases<PermissionKind>();
  EXPECT_EQ(without.permissions(), core::PermissionsReading::read({}, std::vector<PermissionKind>(all.begin(), all.end())));

  LiveSecurity with("/h", {}, tools({}), [](const std::string& device) -> std::optional<Table> {
    if (device == "camera") return Table{{"org.example.Chat", {"yes"}}, {"org.example.Ask", {"ask"}}};
    return Table{{"org.example.Recorder", {"no"}}};
  });
  const auto reading = with.permissions();
  const std::vector<core::AppPermission> rows = {
      {PermissionKind::camera, "org.example.Chat", false, true, std::nullopt, std::nullopt},
      {PermissionKind::microphone, "org.example.Recorder", false, false, std::nullopt, std::nullopt}};
  const std::vector<PermissionKind> unreadable = {PermissionKind::screenRecording, PermissionKind::fullDiskAccess,
                                                  PermissionKind::accessibility,   PermissionKind::inputMonitoring,
                                                  PermissionKind::automation,      PermissionKind::files};
  EXPECT_EQ(reading, core::PermissionsReading::read(rows, unreadable));
}

TEST(LiveSecurityTest, TaintingModulesAreTheKernelExtensions) {
  TestFolder tree;
  tree.write("sys/module/vboxdrv/taint", "OE\n");
  tree.write("sys/module/vboxdrv/version", "7.0.14 r161095\n");
  tree.write("sys/module/ext4/taint", "\n");
  LiveSecurity security("/h", platform::SystemRoots::under(tree.path()), tools({}), noPortal());
  const std::vector<core::SystemExtensionItem> expected = {{core::SystemExtensionItem::Kind::kernelExtension,
                                                            "vboxdrv", "vboxdrv", "7.0.14 r161095", std::nullopt,
                                                            std::nullopt, true}};
  EXPECT_EQ(security.systemExtensions(), expected);
}

TEST(LiveSecurityTest, BrowsersAreReadAtTheirLinuxHomes) {
  TestFolder home;
  home.write(".config/google-chrome/Default/Extensions/abc/1_0/manifest.json", R"({"name":"Grammar","version":"1"})");
  home.write(".mozilla/firefox/x.default/extensions.json",
             R"({"addons":[{"id":"a@b","type":"extension","location":"app-profile","active":false}]})");
  LiveSecurity security(home.path().string(), {}, tools({}), noPortal());
  const auto reading = security.browserExtensions();
  ASSERT_EQ(reading.extensions.size(), 2u);
  EXPECT_EQ(reading.extensions[0].browser, core::Browser::chrome);
  EXPECT_EQ(reading.extensions[1].browser, core::Browser::firefox);
  EXPECT_TRUE(reading.blocked.empty());
}

TEST(LiveUnlocksTest, AnswersUnreadable) {
  LiveUnlocks unlocks;
  EXPECT_EQ(unlocks.unlocks(core::Date{}), core::UnlockReading::unreadable());
}

}  // namespace
}  // namespace ombrelith::protections
