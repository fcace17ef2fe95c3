#pragma once

// Privacy permissions that apps hold or were refused, as the system's privacy
// databases keep them, and the table that tells which database rows matter.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

// The kinds of permission shown, in display order.
enum class PermissionKind {
  camera,
  microphone,
  screenRecording,
  fullDiskAccess,
  accessibility,
  inputMonitoring,
  automation,
  files,
};

// The anchor of the kind's list in the privacy pane of the system settings.
std::string_view settingsAnchor(PermissionKind kind);

// The kinds kept in each user's own privacy database; the others live in the
// system-wide one.
inline constexpr std::array<PermissionKind, 4> perUserPermissionKinds{
    PermissionKind::camera, PermissionKind::microphone, PermissionKind::automation, PermissionKind::files};

// The kind a privacy-database service name stands for, by exact and
// case-sensitive equality; nothing for every other service (contacts,
// calendars, Bluetooth and the rest are not shown).
std::optional<PermissionKind> permissionKind(std::string_view service);

// One permission one app holds or was refused.
struct AppPermission {
  PermissionKind kind = PermissionKind::camera;
  std::string client;  // a bundle identifier, or a file path when clientIsPath
  bool clientIsPath = false;
  bool allowed = false;
  std::optional<Date> changed;        // absent when the database gives no time
  std::optional<std::string> target;  // automation only: the app the client may control

  // "<kind>:<client>:<target>"; an entry without target ends with the colon.
  std::string id() const;

  friend bool operator==(const AppPermission&, const AppPermission&) = default;
};
OMBRELITH_RECORD(AppPermission, kind, client, clientIsPath, allowed, changed, target);

// What reading the privacy databases gave.
struct PermissionsReading {
  struct Read {
    std::vector<AppPermission> permissions;
    // The kinds whose database could not be read; empty when both were.
    std::vector<PermissionKind> unreadable;
    friend bool operator==(const Read&, const Read&) = default;
  };
  // Neither database could be read.
  struct NoAccess {
    friend bool operator==(const NoAccess&, const NoAccess&) = default;
  };

  std::variant<Read, NoAccess> value;

  static PermissionsReading read(std::vector<AppPermission> permissions, std::vector<PermissionKind> unreadable) {
    return {Read{std::move(permissions), std::move(unreadable)}};
  }
  static PermissionsReading noAccess() { return {NoAccess{}}; }

  friend bool operator==(const PermissionsReading&, const PermissionsReading&) = default;
};
OMBRELITH_RECORD(PermissionsReading::Read, permissions, unreadable);
OMBRELITH_RECORD(PermissionsReading::NoAccess);
OMBRELITH_RECORD(PermissionsReading, value);

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::PermissionKind> {
  using K = ombrelith::core::PermissionKind;
  static constexpr std::array<std::pair<K, std::string_view>, 8> values{{
      {K::camera, "camera"},
      {K::microphone, "microphone"},
      {K::screenRecording, "screenRecording"},
      {K::fullDiskAccess, "fullDiskAccess"},
      {K::accessibility, "accessibility"},
      {K::inputMonitoring, "inputMonitoring"},
      {K::automation, "automation"},
      {K::files, "files"},
  }};
};
