#pragma once

// Every word the Security page shows for the protections, the permission
// kinds, the access of browser extensions and the kinds of system extensions.
// Pure: no state, nothing read from the system but its name.

#include <optional>
#include <string>
#include <vector>

#include "Core/Privacy/Extensions.h"
#include "Core/Privacy/PrivacyPermissions.h"
#include "Core/Privacy/SecuritySettings.h"

namespace ombrelith::ui::SecurityText {

// One protection row of the page.
struct Setting {
  std::string id;
  std::string title;
  std::optional<bool> isOn;  // absent: unreadable
  std::string help;
  // Where the user changes it. This desktop has no settings pane to send
  // the user to, so it stays empty and no button is shown.
  std::optional<std::string> settingsURL;
  bool important = false;
  // False when this computer lacks the protection altogether (its kernel or
  // firmware has none); `isOn` is then absent.
  bool available = true;
  // What the system says besides on and off (the lockdown mode, AppArmor's
  // profile counts); empty when it says nothing more.
  std::string detail;
  friend bool operator==(const Setting&, const Setting&) = default;
};

// Seven rows, always in the order: encryption, mandatory access control,
// Secure Boot, kernel lockdown, security fixes, system updates, firewall.
// The kernel's three protections stand where another system's program
// assessment and system integrity protection would.
std::vector<Setting> settings(const core::SecuritySettings& settings);
// "On", "Off" or "Unknown".
std::string stateWord(std::optional<bool> isOn);
// The row's state: its stateWord, or "Not available on this computer".
std::string stateWord(const Setting& setting);
// The name of the mandatory access control in force ("AppArmor",
// "SELinux"), or the kind's own name when neither is there.
std::string accessControlTitle(const core::AccessControl& control);
std::string permissionTitle(core::PermissionKind kind);
std::string permissionDetail(core::PermissionKind kind);
std::string accessTitle(core::ExtensionAccess access);
// The extension's access titles joined with " · ", or "Nothing of yours".
std::string accessSummary(const core::BrowserExtension& extension);
std::string extensionKind(const core::SystemExtensionItem& item);
// The browser's name as the page shows it.
std::string browserName(core::Browser browser);

// The unreadable-kinds note, the blocked-browsers notice.
std::string unreadableNote(const std::vector<core::PermissionKind>& kinds);
std::string blockedNote(const std::vector<core::Browser>& browsers);

}  // namespace ombrelith::ui::SecurityText
