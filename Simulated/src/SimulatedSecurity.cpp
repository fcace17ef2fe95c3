/*
 * Supplies fixed demonstration readings for the security pages: protection settings, app
 * permissions, extensions and configuration profiles. The methods build their answer afresh on
 * each call and keep no state between calls. Dates are counted back from clock_, so an entry keeps
 * the same age whenever it is read.
 */
#include "Simulated/SimulatedSecurity.h"

#include <chrono>

#include "Simulated/SimulatedNames.h"

namespace ombrelith::simulated {

namespace {

core::Date securityAgo(const core::WallClock& clock, double seconds) {
  return clock.now() - std::chrono::duration<double>(seconds);
}

}  // namespace

core::SecuritySettings SimulatedSecurity::settings() {
  // Program assessment and system integrity protection are another
  // system's; the kernel's own protections stand in their place.
  core::SecuritySettings settings{true, false, std::nullopt, std::nullopt, true, false};
  settings.accessControl = {core::AccessControl::Module::appArmor, core::ProtectionState::on, 38, 2};
  settings.secureBoot = core::ProtectionState::on;
  settings.lockdown = {core::ProtectionState::on, "integrity"};
  return settings;
}

core::PermissionsReading SimulatedSecurity::permissions() {
  using K = core::PermissionKind;
  // 3,456,000 seconds are 40 days; the permissions below share this one change date.
  const core::Date changed = securityAgo(clock_, 3'456'000);
  // The lambda takes allowed before isPath, while AppPermission takes isPath first; the swap lets
  // the calls below leave isPath out. The client is a C string, so an id passed through data() has
  // to end in a null character.
  const auto permission = [&](K kind, const char* client, bool allowed, bool isPath = false,
                              std::optional<std::string> target = std::nullopt) {
    return core::AppPermission{kind, client, isPath, allowed, changed, std::move(target)};
  };
  return core::PermissionsReading::read(
      {
          // What the desktop portal's store keeps: the camera and
          // microphone choices of sandboxed apps.
          permission(K::camera, SimulatedNames::browser.id.data(), true),
          permission(K::camera, SimulatedNames::cameraID.data(), true),
          permission(K::microphone, SimulatedNames::browser.id.data(), true),
          permission(K::microphone, SimulatedNames::soundRecorderID.data(), true),
          permission(K::microphone, SimulatedNames::streaming.id.data(), false),
      },
      {});
}

std::vector<core::SystemExtensionItem> SimulatedSecurity::systemExtensions() {
  return {{core::SystemExtensionItem::Kind::systemExtension, vpnExtensionID, "Example VPN", "3.4", "ABCDE12345",
           "network_extension", true}};
}

core::BrowserExtensionsReading SimulatedSecurity::browserExtensions() {
  using B = core::Browser;
  // The fifth value is optional: the first entry leaves it empty, while the others say true or
  // false, so a reader of this list meets all three cases. The closing empty braces leave the
  // second part of the reading without entries.
  return {{
              {B::chromium,
               "aeblfdkhhhdcdjpifhhbdiojplfjncoa",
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
  core::ConfigurationProfile filter;
  filter.identifier = "org.example.family.web-filter";
  filter.name = "Family web filter";
  // 432,000 seconds put this installation 5 days back; the office profile's 10,368,000 seconds
  // make 120 days. Only this profile forbids removal.
  filter.installed = securityAgo(clock_, 432'000);
  filter.removalDisallowed = true;
  filter.payloads = {{"com.apple.webcontent-filter", std::nullopt}};

  core::ConfigurationProfile office;
  office.identifier = "com.example.profiles.office-wifi";
  office.name = "Office Wi-Fi";
  office.organization = "Example Inc.";
  office.installed = securityAgo(clock_, 10'368'000);
  office.payloads = {{"com.apple.wifi.managed", "Office"}, {"com.apple.security.root", "Example Root CA"}};

  return {{std::move(filter), std::move(office)}, core::ManagementEnrollment{false, false}};
}

}  // namespace ombrelith::simulated
