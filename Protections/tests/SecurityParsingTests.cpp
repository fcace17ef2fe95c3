/*
 * Checks the parsers that turn the output of system tools into protection states, update settings
 * and extension lists, partly through tables of named cases. State rules answer true, false or
 * nullopt, so unrecognised output stays apart from off. Update settings take one or two steps:
 * macOS preferences go straight to updateSettings, while an apt dump is first translated into the
 * same keys by aptUpdatePreferences. Extension rows are checked against fixture files and a few
 * inline strings.
 */
#include <gtest/gtest.h>

#include "Protections/SecurityParsing.h"
#include "Testing/Fixtures.h"
#include "Testing/TestFolder.h"

namespace ombrelith::protections {
namespace {

using core::SystemExtensionItem;
using Opt = std::optional<bool>;
namespace P = SecurityParsing;

std::string fixture(const char* name) { return testing::TestFolder::read(testing::fixtures / name); }

TEST(SecurityParsingTest, TextRulesAreExactAndTestOnFirst) {
  struct Case {
    const char* name;
    std::optional<bool> (*rule)(std::string_view);
    std::string text;
    Opt expected;
  };
  // With both FileVault sentences present, On wins although Off comes first in the text. "not
  // running" contains "running", so a plain search for that word would report a stopped firewall
  // as on. For system integrity only the first status is read: "odd" gives nullopt and the later
  // "enabled" is not consulted.
  const std::vector<Case> cases = {
      {"filevault on", P::fileVault, "FileVault is On.\n", true},
      {"filevault off", P::fileVault, "FileVault is Off.\n", false},
      {"filevault both", P::fileVault, "FileVault is Off.\nFileVault is On.\n", true},
      {"filevault lower case", P::fileVault, "filevault is on\n", std::nullopt},
      {"filevault empty", P::fileVault, "", std::nullopt},
      {"gatekeeper on", P::gatekeeper, "assessments enabled\n", true},
      {"gatekeeper off", P::gatekeeper, "assessments disabled\n", false},
      {"gatekeeper capitals", P::gatekeeper, "Assessments Enabled\n", std::nullopt},
      {"sip on", P::systemIntegrity, "System Integrity Protection status: enabled (Custom Configuration).\n", true},
      {"sip off", P::systemIntegrity, "System Integrity Protection status: disabled.\n", false},
      {"sip other word", P::systemIntegrity, "System Integrity Protection status: unknown\n", std::nullopt},
      {"sip first status counts", P::systemIntegrity, "status: odd\nstatus: enabled\n", std::nullopt},
      {"sip no status", P::systemIntegrity, "csrutil: command not found\n", std::nullopt},
      {"firewalld running", P::firewalldState, "running\n", true},
      {"firewalld not running", P::firewalldState, "not running\n", false},
      {"firewalld error", P::firewalldState, "Authorization failed.\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.rule(c.text), c.expected) << c.name;
}

TEST(SecurityParsingTest, UpdateSettingsFollowTheFourKeys) {
  using V = P::UpdateValue;
  struct Case {
    const char* name;
    P::UpdatePreferences preferences;
    std::pair<bool, bool> expected;
  };
  // An absent key counts as on, so an empty map gives true for both flags. AutomaticCheckEnabled
  // gates both: off, as false or 0, it clears them even when CriticalUpdateInstall is true.
  // CriticalUpdateInstall or ConfigDataInstall off clears just the first flag. The integer 2 and a
  // value of another type count as on.
  const std::vector<Case> cases = {
      {"no keys", {}, {true, true}},
      {"check off", {{"AutomaticCheckEnabled", V(false)}, {"CriticalUpdateInstall", V(true)}}, {false, false}},
      {"check zero", {{"AutomaticCheckEnabled", V(std::int64_t{0})}}, {false, false}},
      {"critical zero, updates on",
       {{"CriticalUpdateInstall", V(std::int64_t{0})}, {"AutomaticallyInstallMacOSUpdates", V(true)}},
       {false, true}},
      {"config data off", {{"ConfigDataInstall", V(false)}}, {false, true}},
      {"a text counts as on", {{"AutomaticCheckEnabled", V(P::OtherValue{})}}, {true, true}},
      {"integer two is on", {{"AutomaticallyInstallMacOSUpdates", V(std::int64_t{2})}}, {true, true}},
  };
  for (const auto& c : cases) EXPECT_EQ(P::updateSettings(c.preferences), c.expected) << c.name;
}

TEST(SecurityParsingTest, AptConfigurationGivesTheUpdateFlags) {
  const auto debian = P::aptUpdatePreferences(fixture("apt-config-debian.txt"));
  ASSERT_TRUE(debian);
  EXPECT_EQ(P::updateSettings(*debian), std::pair(true, true));

  struct Case {
    const char* name;
    std::string dump;
    std::optional<std::pair<bool, bool>> expected;
  };
  // updateSettings reads absent keys as on, but absent apt settings mean off. aptUpdatePreferences
  // must therefore put explicit off values in its map; an empty map would give true for both flags
  // in the first case. With refresh and upgrade at "1" but only a -security origin allowed, the
  // first flag is on and the second off.
  const std::vector<Case> cases = {
      // No unattended upgrades installed: the settings are absent, so off.
      {"absent", "APT \"\";\nAPT::Architecture \"amd64\";\n", std::pair(false, false)},
      {"lists refreshed only", "APT::Periodic::Update-Package-Lists \"1\";\n", std::pair(false, false)},
      {"security origins only",
       "APT::Periodic::Update-Package-Lists \"1\";\nAPT::Periodic::Unattended-Upgrade \"1\";\n"
       "Unattended-Upgrade::Allowed-Origins:: \"${distro_id}:${distro_codename}-security\";\n",
       std::pair(true, false)},
      {"upgrades switched off",
       "APT::Periodic::Update-Package-Lists \"1\";\nAPT::Periodic::Unattended-Upgrade \"0\";\n"
       "Unattended-Upgrade::Origins-Pattern:: \"origin=Debian,label=Debian\";\n",
       std::pair(false, false)},
      {"no refresh", "APT::Periodic::Update-Package-Lists \"0\";\nAPT::Periodic::Unattended-Upgrade \"1\";\n",
       std::pair(false, false)},
      // Not a configuration at all: unknown, never on.
      {"empty", "", std::nullopt},
      {"error message", "E: Syntax error /etc/apt/apt.conf.d/99local:3: Extra junk at end of file\n", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto preferences = P::aptUpdatePreferences(c.dump);
    // Stays nullopt when the dump is no configuration, so that unknown is not mistaken for two
    // flags that are off.
    std::optional<std::pair<bool, bool>> flags;
    if (preferences) flags = P::updateSettings(*preferences);
    EXPECT_EQ(flags, c.expected) << c.name;
  }
}

TEST(SecurityParsingTest, SystemExtensionRows) {
  const auto items = P::systemExtensions(fixture("systemextensionsctl.txt"));
  ASSERT_EQ(items.size(), 4u);
  const SystemExtensionItem vpn{SystemExtensionItem::Kind::systemExtension,
                                "com.example.vpn.tunnel",
                                "Example VPN",
                                "2.4.1",
                                "ABCDE12345",
                                "network_extension",
                                true};
  EXPECT_EQ(items[0], vpn);
  // An empty first field still counts; "-" is no team; an empty name is the identifier.
  EXPECT_EQ(items[1].identifier, "com.example.filter");
  EXPECT_EQ(items[1].name, "com.example.filter");
  EXPECT_EQ(items[1].teamID, std::nullopt);
  EXPECT_FALSE(items[1].isOn);
  // The last "(" separates identifier and version.
  EXPECT_EQ(items[2].identifier, "com.example.driver.usb (3.2");
  EXPECT_EQ(items[2].version, "beta)");
  EXPECT_EQ(items[2].category, "driver_extension");
  EXPECT_EQ(items[3].version, "");
  EXPECT_FALSE(items[3].isOn);
  // A row before any category line has none.
  EXPECT_EQ(P::systemExtensions("*\t*\tT\tcom.x.y (1)\tY\t[activated enabled]\n").at(0).category, std::nullopt);
  // A row whose identifier is empty names nothing and is left out.
  EXPECT_TRUE(P::systemExtensions("\t\t\t()\t\t").empty());
  // The fourth tab-separated field holds identifier and version. Here just a blank stands before
  // the "(", so no identifier is left, and the row is dropped even though its state reads enabled.
  EXPECT_TRUE(P::systemExtensions("*\t*\tT\t (1)\t\t[activated enabled]\n").empty());
}

TEST(SecurityParsingTest, KernelExtensionRows) {
  const auto items = P::kernelExtensions(fixture("kmutil.txt"));
  ASSERT_EQ(items.size(), 2u);
  // The identifier also serves as the name, and team and category stay nullopt for a kernel
  // extension.
  const SystemExtensionItem net{SystemExtensionItem::Kind::kernelExtension,
                                "com.example.driver.Net",
                                "com.example.driver.Net",
                                "1.9.2",
                                std::nullopt,
                                std::nullopt,
                                true};
  EXPECT_EQ(items[0], net);
  EXPECT_EQ(items[1].identifier, "com.example.Two");
  EXPECT_EQ(items[1].version, "2.0");  // only the first parenthesised token counts
  // Empty output gives an empty list, not a failure: the result has no optional around it to tell
  // the two apart.
  EXPECT_EQ(P::kernelExtensions(""), std::vector<SystemExtensionItem>{});
}

}  // namespace
}  // namespace ombrelith::protections
