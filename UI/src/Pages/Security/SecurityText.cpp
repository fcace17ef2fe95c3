/*
 * Turns the security readings into the words and rows the page shows, without touching a widget or
 * keeping state. Protections become a list of Setting rows in display order, while permissions,
 * extensions and browsers get their titles, explanations and notes from separate functions. A
 * value that could not be read stays distinct from one that is off, and a protection the computer
 * lacks is distinct from both.
 */
#include "UI/Pages/Security/SecurityText.h"

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/SystemName.h"
#include "Core/Privacy/PrivacySensor.h"
#include "Foundation/Texts.h"

namespace ombrelith::ui::SecurityText {

using core::ExtensionAccess;
using core::PermissionKind;

namespace {

// Both unavailable and unreadable give no value here. The difference between them survives only in
// the available flag that kernelRow sets from the same state.
std::optional<bool> isOn(core::ProtectionState state) {
  switch (state) {
    case core::ProtectionState::on: return true;
    case core::ProtectionState::off: return false;
    case core::ProtectionState::unavailable:
    case core::ProtectionState::unreadable: break;
  }
  return std::nullopt;
}

// Builds a row from a four-way state: isOn carries on, off or unknown, and available is false just
// for unavailable. An unreadable Secure Boot therefore reads "Unknown", and an unavailable one
// "Not available on this computer".
Setting kernelRow(std::string id, std::string title, core::ProtectionState state, std::string help, bool important,
                  std::string detail = {}) {
  return {std::move(id), std::move(title),  isOn(state), std::move(help), std::nullopt, important,
          state != core::ProtectionState::unavailable, std::move(detail)};
}

std::string accessControlDetail(const core::AccessControl& control) {
  // SELinux that is off gets this line before the profile counts are looked at, so counts can't
  // replace it.
  if (control.state == core::ProtectionState::off && control.module == core::AccessControl::Module::seLinux)
    return uiText("Permissive: it only logs what it would block");
  // Without an enforced count there is no detail, even if a complaining count is known.
  if (!control.enforcedProfiles) return {};
  const auto enforced = *control.enforcedProfiles;
  // A missing complaining count is taken as zero. With 40 enforced and none or an unknown number
  // complaining the text is "40 profiles enforced"; with 3 complaining it is "40 profiles
  // enforced, 3 only logging".
  const auto complaining = control.complainProfiles.value_or(0);
  if (complaining == 0) return uiText("%lld profiles enforced", enforced);
  return uiText("%lld profiles enforced, %lld only logging", enforced, complaining);
}

// Gives a detail only when lockdown is on and its mode is known; otherwise the row shows its state
// word alone.
std::string lockdownDetail(const core::KernelLockdown& lockdown) {
  if (!lockdown.mode || lockdown.state != core::ProtectionState::on) return {};
  if (*lockdown.mode == "integrity") return uiText("Integrity mode");
  if (*lockdown.mode == "confidentiality") return uiText("Confidentiality mode");
  // A mode other than the two above is shown as it was read, untranslated, rather than dropped.
  return *lockdown.mode;
}

}  // namespace

// Falls back to the general term when no module was found. The two product names are not passed
// through uiText, so they stay the same in every language.
std::string accessControlTitle(const core::AccessControl& control) {
  if (!control.module) return uiText("Mandatory access control");
  return *control.module == core::AccessControl::Module::appArmor ? "AppArmor" : "SELinux";
}

// The order here is the order of the rows on the page. Important decides whether a protection that
// is off is highlighted: disk encryption off stands out, while the firewall off does not. Rows
// written as plain braces stop after that flag and leave available and detail to Setting's
// defaults; kernelRow fills in both.
std::vector<Setting> settings(const core::SecuritySettings& s) {
  const std::string system = core::systemName();
  return {
      {"filevault", uiText("Disk encryption"), s.fileVault,
       uiText("Encrypts the startup disk, so no one can read it without your password."), std::nullopt, true},
      kernelRow("accesscontrol", accessControlTitle(s.accessControl), s.accessControl.state,
                uiText("Holds programs to what their profiles allow, so one that is taken over can't reach the rest "
                       "of the system."),
                true, accessControlDetail(s.accessControl)),
      kernelRow("secureboot", uiText("Secure Boot"), s.secureBoot,
                uiText("Starts only a boot loader and kernel signed by a key the firmware trusts."), true),
      kernelRow("lockdown", uiText("Kernel lockdown"), s.lockdown.state,
                uiText("Keeps even an administrator from changing the running kernel."), false,
                lockdownDetail(s.lockdown)),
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

// No value must be tested first, since dereferencing an empty optional is undefined.
std::string stateWord(std::optional<bool> isOn) {
  if (!isOn) return uiText("Unknown");
  return *isOn ? uiText("On") : uiText("Off");
}

std::string stateWord(const Setting& setting) {
  // Tested before the on/off value, because an unavailable protection has no value and would
  // otherwise read "Unknown".
  if (!setting.available) return uiText("Not available on this computer");
  return stateWord(setting.isOn);
}

// The sensors take their titles from core, so they carry the same names as wherever else those
// titles are used. With no default case, the compiler can warn when a new kind is left out; the
// empty string after the switch is for a value outside the enumeration.
std::string permissionTitle(PermissionKind kind) {
  switch (kind) {
    case PermissionKind::camera: return core::title(core::PrivacySensor::camera);
    case PermissionKind::microphone: return core::title(core::PrivacySensor::microphone);
    case PermissionKind::screenRecording: return core::title(core::PrivacySensor::screen);
    case PermissionKind::fullDiskAccess: return uiText("Access to every file");
    case PermissionKind::accessibility: return uiText("Accessibility");
    case PermissionKind::inputMonitoring: return uiText("Keyboard monitoring");
    case PermissionKind::automation: return uiText("Automation");
    case PermissionKind::files: return uiText("Files and Folders");
  }
  return {};
}

// Says what an allowed app could do, not what it has done. The text serves as the tooltip of the
// section header and of rows whose client is not a path.
std::string permissionDetail(PermissionKind kind) {
  switch (kind) {
    case PermissionKind::camera:
    case PermissionKind::microphone: return uiText("Can turn it on whenever it's open.");
    case PermissionKind::screenRecording: return uiText("Can see and record everything on your screen.");
    case PermissionKind::fullDiskAccess:
      return uiText("Can read every file, including other apps' data.");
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

// Joins the kinds in the order access() returns them, with a dot only between two titles:
// everySite and tabs give "Every website · Your tabs". An empty list gets words of its own, so the
// row doesn't end in a blank.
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

// The category is more specific and so wins over the kind: a kernel extension in the
// driver_extension category reads "Driver", and "Kernel module" is reached only when no category
// matched.
std::string extensionKind(const core::SystemExtensionItem& item) {
  if (item.category == "network_extension") return uiText("Network filter or VPN");
  if (item.category == "driver_extension") return uiText("Driver");
  if (item.category == "endpoint_security_extension") return uiText("Security tool");
  if (item.kind == core::SystemExtensionItem::Kind::kernelExtension) return uiText("Kernel module");
  return uiText("System extension");
}

std::string browserName(core::Browser browser) { return std::string(core::title(browser)); }

// Expects at least one kind, since the titles are set into the middle of a sentence;
// fillPermissions checks this before it calls.
std::string unreadableNote(const std::vector<PermissionKind>& kinds) {
  // Only the desktop portal's permission store keeps such choices here, for
  // sandboxed apps; when it does not answer, the kinds it keeps are unread.
  std::vector<std::string> titles;
  for (auto kind : kinds) titles.push_back(permissionTitle(kind));
  return uiText("The desktop's permission store didn't answer, so the sandboxed apps allowed to use %@ can't be listed.",
                core::Formatters::andList(titles));
}

// Like unreadableNote, needs a list that isn't empty. Names keep the order of the list, as andList
// receives them unsorted.
std::string blockedNote(const std::vector<core::Browser>& browsers) {
  std::vector<std::string> names;
  for (auto browser : browsers) names.push_back(browserName(browser));
  return uiText("Ombrelith can't open the folders of %@ to read their extensions.", core::Formatters::andList(names));
}

}  // namespace ombrelith::ui::SecurityText
