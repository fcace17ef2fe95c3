#pragma once

// What the disk utility says about one disk or volume: identity, name, file
// system, device model, bus, whether it is internal, SMART status and, for an
// APFS volume, the device that physically holds it. The description decides
// whether a mounted volume counts as an external drive.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Foundation/Record.h"

namespace ombrelith::core {

// Has no encoded form.
struct DiskInfo {
  std::optional<std::string> volumeUUID;
  std::optional<std::string> name;        // never empty
  std::optional<std::string> format;      // the file system's name, else its type
  std::optional<std::string> model;       // the device's media name; never empty
  std::optional<std::string> connection;  // the bus protocol
  bool isInternal = true;
  std::optional<std::string> smartStatus;    // the device's own text, unchanged
  std::optional<std::string> physicalStore;  // device identifier of the first APFS physical store

  // Reads the property list (XML or binary) that "diskutil info -plist"
  // prints. Nothing when the bytes are no property list or its top level is
  // not a dictionary; keys that are missing or of another type leave their
  // field at its default.
  static std::optional<DiskInfo> parse(std::string_view plist);

  // Not internal, attached by a named bus, and that bus is neither a disk
  // image nor a virtual interface.
  bool isExternalDrive() const;

  // A copy with the model replaced (an absent model makes it absent).
  DiskInfo withModel(std::optional<std::string> model) const;

  friend bool operator==(const DiskInfo&, const DiskInfo&) = default;
};
OMBRELITH_RECORD(DiskInfo, volumeUUID, name, format, model, connection, isInternal, smartStatus, physicalStore);

}  // namespace ombrelith::core
