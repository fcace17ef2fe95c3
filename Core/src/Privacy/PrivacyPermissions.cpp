/*
 * Translates between the service names macOS uses for privacy permissions, the app's own
 * permission kinds and the matching panes in System Settings. Several services can share one kind,
 * so the way from service to kind can't be reversed.
 */
#include "Core/Privacy/PrivacyPermissions.h"

namespace ombrelith::core {

namespace {

struct ServiceName {
  std::string_view service;
  PermissionKind kind;
};

// In the order of the kinds; the first exact match decides.
constexpr std::array<ServiceName, 13> serviceNames{{
    {"kTCCServiceCamera", PermissionKind::camera},
    {"kTCCServiceMicrophone", PermissionKind::microphone},
    {"kTCCServiceScreenCapture", PermissionKind::screenRecording},
    {"kTCCServiceSystemPolicyAllFiles", PermissionKind::fullDiskAccess},
    {"kTCCServiceAccessibility", PermissionKind::accessibility},
    {"kTCCServicePostEvent", PermissionKind::accessibility},
    {"kTCCServiceListenEvent", PermissionKind::inputMonitoring},
    {"kTCCServiceAppleEvents", PermissionKind::automation},
    {"kTCCServiceSystemPolicyDesktopFolder", PermissionKind::files},
    {"kTCCServiceSystemPolicyDocumentsFolder", PermissionKind::files},
    {"kTCCServiceSystemPolicyDownloadsFolder", PermissionKind::files},
    {"kTCCServiceSystemPolicyRemovableVolumes", PermissionKind::files},
    {"kTCCServiceSystemPolicyNetworkVolumes", PermissionKind::files},
}};

}  // namespace

// These texts are fixed by macOS and don't always follow the kind's name: inputMonitoring opens
// "Privacy_ListenEvent".
std::string_view settingsAnchor(PermissionKind kind) {
  switch (kind) {
    case PermissionKind::camera: return "Privacy_Camera";
    case PermissionKind::microphone: return "Privacy_Microphone";
    case PermissionKind::screenRecording: return "Privacy_ScreenCapture";
    case PermissionKind::fullDiskAccess: return "Privacy_AllFiles";
    case PermissionKind::accessibility: return "Privacy_Accessibility";
    case PermissionKind::inputMonitoring: return "Privacy_ListenEvent";
    case PermissionKind::automation: return "Privacy_Automation";
    case PermissionKind::files: return "Privacy_FilesAndFolders";
  }
  return {};
}

// Both kTCCServiceAccessibility and kTCCServicePostEvent give accessibility, and the five folder
// and volume services give files. The match is exact and case-sensitive; an unlisted service gives
// nothing, so callers must handle that.
std::optional<PermissionKind> permissionKind(std::string_view service) {
  for (const auto& entry : serviceNames)
    if (entry.service == service) return entry.kind;
  return std::nullopt;
}

// The second colon is written even without a target, so the text then ends in a colon. The kind
// goes in, not the service name it came from.
std::string AppPermission::id() const {
  std::string out(toString(kind));
  out += ':';
  out += client;
  out += ':';
  if (target) out += *target;
  return out;
}

}  // namespace ombrelith::core
