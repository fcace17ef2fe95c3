#include "Simulated/SimulatedSecurity.h"

#include <chrono>

#include "Simulated/SimulatedNames.h"

namespace ombrelith::simulated {

namespace {

core::Date securityAgo(const core::WallClock& clock, double seconds) {
  return clock.now() - std::chrono::duration<double>(seconds);
}

}  // namespace

core::SecuritySettings SimulatedSecurity::settings() { return {true, false, true, true, true, false}; }

core::PermissionsReading SimulatedSecurity::permissions() {
  using K = core::PermissionKind;
  const core::Date changed = securityAgo(clock_, 3'456'000);
  const auto permission = [&](K kind, const char* client, bool allowed, bool isPath = false,
                              std::optional<std::string> target = std::nullopt) {
    return core::AppPermission{kind, client, isPath, allowed, changed, std::move(target)};
  };
  return core::PermissionsReading::read(
      {
          permission(K::camera, "com.apple.FaceTime", true),
          permission(K::camera, "com.apple.PhotoBooth", true),
          permission(K::microphone, "com.apple.FaceTime", true),
          permission(K::microphone, "com.apple.VoiceMemos", true),
          permission(K::microphone, SimulatedNames::browser.id.data(), false),
          permission(K::screenRecording, "com.apple.QuickTimePlayerX", true),
          permission(K::fullDiskAccess, SimulatedNames::terminal.id.data(), true),
          permission(K::fullDiskAccess, "app.ombrelith.Ombrelith", true),
          permission(K::accessibility, SimulatedNames::terminal.id.data(), true),
          permission(K::inputMonitoring, "/usr/local/bin/keyboard-tool", false, true),
          permission(K::automation, SimulatedNames::terminal.id.data(), true, false, SimulatedNames::files.id.data()),
      },
      {});
}

std::vector<core::SystemExtensionItem> SimulatedSecurity::systemExtensions() {
  return {{core::SystemExtensionItem::Kind::systemExtension, vpnExtensionID, "Example VPN", "3.4", "ABCDE12345",
           "network_extension", true}};
}

core::BrowserExtensionsReading SimulatedSecurity::browserExtensions() {
  using B = core::Browser;
  return {{
              {B::safari,
               "com.example.passwords.safari-extension",
               "1Password",
               "8.12",
               std::nullopt,
               {"<all_urls>", "tabs", "nativeMessaging", "storage"}},
              {B::chrome,
               "cjpalhdlnbpafiamejdnhcphjbkeiagm",
               "uBlock Origin",
               "1.60",
               true,
               {"<all_urls>", "webRequest", "storage", "tabs"}},
              {B::chrome,
               "aapbdbdomjkkjkaonfhkkikfgjllcleb",
               "Google Translate",
               "2.0",
               false,
               {"activeTab", "contextMenus", "storage"}},
              {B::firefox, "addon@example.org", "Dark Reader", "4.9", true, {"<all_urls>", "storage"}},
          },
          {}};
}

core::ProfilesReading SimulatedProfiles::profiles() {
  core::ConfigurationProfile screenTime;
  screenTime.identifier = "com.apple.ManagedSettings.macOS.00000000-0000-4000-8000-000000000001";
  screenTime.name = "ManagedSettings User Settings";
  screenTime.installed = securityAgo(clock_, 432'000);
  screenTime.isInternal = true;
  screenTime.payloads = {{"com.apple.familycontrols.contentfilter", std::nullopt}};

  core::ConfigurationProfile office;
  office.identifier = "com.example.profiles.office-wifi";
  office.name = "Office Wi-Fi";
  office.organization = "Example Inc.";
  office.installed = securityAgo(clock_, 10'368'000);
  office.payloads = {{"com.apple.wifi.managed", "Office"}, {"com.apple.security.root", "Example Root CA"}};

  return {{std::move(screenTime), std::move(office)}, core::ManagementEnrollment{false, false}};
}

}  // namespace ombrelith::simulated
