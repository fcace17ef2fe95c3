#pragma once

// An external drive as it is remembered across connections: a drive that was
// once plugged in stays listed, with its space and health as last seen, after
// it is unplugged. The element of the remembered-drives file.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Core/Devices/MountEntry.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct ExternalDrive {
  enum class Health { good, wearing, failing, notReported };

  // Identity across connections: the volume UUID; without one, the volume
  // name (or the mount path) followed by "#" and the total bytes.
  std::string id;
  std::string name;    // the volume name, else the mount point's last component
  std::string format;  // the file-system name, else the mount's type
  std::optional<std::string> model;
  std::optional<std::string> connection;
  DriveSpace space;
  Health health = Health::notReported;
  std::optional<std::int64_t> percentUsed;  // of the rated life, from the NVMe report
  Date lastSeen;
  bool isConnected = false;

  friend bool operator==(const ExternalDrive&, const ExternalDrive&) = default;
};
OMBRELITH_RECORD(ExternalDrive, id, name, format, model, connection, space, health, percentUsed, lastSeen, isConnected);

OMBRELITH_JSON_CODING(ExternalDrive);

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::ExternalDrive::Health> {
  using H = ombrelith::core::ExternalDrive::Health;
  static constexpr std::array<std::pair<H, std::string_view>, 4> values{
      {{H::good, "good"}, {H::wearing, "wearing"}, {H::failing, "failing"}, {H::notReported, "notReported"}}};
};
