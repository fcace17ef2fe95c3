#include "UI/Pages/Security/SecurityText.h"

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/SystemName.h"
#include "Core/Privacy/PrivacySensor.h"
#include "Foundation/Texts.h"

namespace ombrelith::ui::SecurityText {

using core::ExtensionAccess;
using core::PermissionKind;

std::vector<Setting> settings(const core::SecuritySettings& s) {
  const std::string system = core::systemName();
  return {
      {"filevault", uiText("Disk encryption"), s.fileVault,
       uiText("Encrypts the startup disk, so no one can read it without your password."), std::nullopt, true},
      {"gatekeeper", "Gatekeeper", s.gatekeeper,
       uiText("Checks who made an app, and that it isn't known malware, before it opens."), std::nullopt, true},
      {"sip", uiText("System Integrity Protection"), s.systemIntegrity,
       uiText("Keeps %@'s own files from being changed, even by an administrator.", system), std::nullopt, true},
      {"responses", uiText("Security fixes install by themselves"), s.securityResponses,
       uiText("%@'s urgent fixes arrive without waiting for you to update.", system), std::nullopt, true},
      {"updates", uiText("%@ updates install by themselves", system), s.macOSUpdates,
       uiText("New versions of %@'s software install by themselves, when the computer is plugged in.", system),
       std::nullopt, false},
      {"firewall", uiText("Firewall"), s.firewall,
       uiText("Blocks connections other devices start to apps on your computer. Off on a new computer; worth turning "
              "on for public Wi-Fi."),
       std::nullopt, false},
  };
}

std::string stateWord(std::optional<bool> isOn) {
  if (!isOn) return uiText("Unknown");
  return *isOn ? uiText("On") : uiText("Off");
}

std::string permissionTitle(PermissionKind kind) {
  switch (kind) {
    case PermissionKind::camera: return core::title(core::PrivacySensor::camera);
    case PermissionKind::microphone: return core::title(core::PrivacySensor::microphone);
    case PermissionKind::screenRecording: return core::title(core::PrivacySensor::screen);
    case PermissionKind::fullDiskAccess: return uiText("Full Disk Access");
    case PermissionKind::accessibility: return uiText("Accessibility");
    case PermissionKind::inputMonitoring: return uiText("Input Monitoring");
    case PermissionKind::automation: return uiText("Automation");
    case PermissionKind::files: return uiText("Files and Folders");
  }
  return {};
}

std::string permissionDetail(PermissionKind kind) {
  switch (kind) {
    case PermissionKind::camera:
    case PermissionKind::microphone: return uiText("Can turn it on whenever it's open.");
    case PermissionKind::screenRecording: return uiText("Can see and record everything on your screen.");
    case PermissionKind::fullDiskAccess:
      return uiText("Can read every file, including Mail, Messages and other apps' data.");
    case PermissionKind::accessibility:
      return uiText("Can control your computer: click, type and read what's in other apps' windows.");
    case PermissionKind::inputMonitoring: return uiText("Can read every key you press, in any app.");
    case PermissionKind::automation:
      return uiText("Can control another app: open its documents, read them and act in it.");
    case PermissionKind::files: return uiText("Can read your Desktop, Documents, Downloads or external drives.");
  }
  return {};
}

std::string accessTitle(ExtensionAccess access) {
  switch (access) {
    case ExtensionAccess::everySite: return uiText("Every website");
    case ExtensionAccess::someSites: return uiText("Some websites");
    case ExtensionAccess::history: return uiText("Your history");
    case ExtensionAccess::cookies: return uiText("Cookies");
    case ExtensionAccess::webTraffic: return uiText("Web traffic");
    case ExtensionAccess::tabs: return uiText("Your tabs");
    case ExtensionAccess::clipboard: return uiText("What you copy");
    case ExtensionAccess::downloads: return uiText("Downloads");
    case ExtensionAccess::bookmarks: return uiText("Bookmarks");
    case ExtensionAccess::appsOnMac: return uiText("Apps on your computer");
    case ExtensionAccess::location: return uiText("Your location");
    case ExtensionAccess::otherExtensions: return uiText("Other extensions");
  }
  return {};
}

std::string accessSummary(const core::BrowserExtension& extension) {
  const auto kinds = extension.access();
  if (kinds.empty()) return uiText("Nothing of yours");
  std::string summary;
  for (auto kind : kinds) {
    if (!summary.empty()) summary += " \u00B7 ";
    summary += accessTitle(kind);
  }
  return summary;
}

std::string extensionKind(const core::SystemExtensionItem& item) {
  if (item.category == "network_extension") return uiText("Network filter or VPN");
  if (item.category == "driver_extension") return uiText("Driver");
  if (item.category == "endpoint_security_extension") return uiText("Security tool");
  if (item.kind == core::SystemExtensionItem::Kind::kernelExtension) return uiText("Kernel module");
  return uiText("System extension");
}

std::string browserName(core::Browser browser) { return std::string(core::title(browser)); }

std::string unreadableNote(const std::vector<PermissionKind>& kinds) {
  std::vector<std::string> titles;
  for (auto kind : kinds) titles.push_back(permissionTitle(kind));
  return uiText("%@ doesn't let other apps read who can use %@.", core::systemName(),
                core::Formatters::andList(titles));
}

std::string blockedNote(const std::vector<core::Browser>& browsers) {
  std::vector<std::string> names;
  for (auto browser : browsers) names.push_back(browserName(browser));
  return uiText("Ombrelith can't open the folders of %@ to read their extensions.", core::Formatters::andList(names));
}

}  // namespace ombrelith::ui::SecurityText
