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
  friend bool operator==(const Setting&, const Setting&) = default;
};

// Six rows, always in the order: encryption, Gatekeeper, system integrity,
// security fixes, system updates, firewall.
std::vector<Setting> settings(const core::SecuritySettings& settings);
// "On", "Off" or "Unknown".
std::string stateWord(std::optional<bool> isOn);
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
