#pragma once

// What the kernel says of one network interface beyond its addresses: sysfs
// (/sys/class/net/<name>: MTU, line rate, carrier, duplex, counters, whether
// it is a radio or a bridge and which ports a bridge holds), the link
// settings ethtool reports, and the model name the hardware database gives
// the device behind it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Network/NetworkInterface.h"
#include "Platform/SystemRoots.h"

namespace ombrelith::platform {

struct InterfaceLink {
  std::int64_t mtu = 0;
  // The line rate in Mbit/s; absent when the driver reports none (0, or the
  // -1 of a link that is down).
  std::optional<std::uint64_t> speedMbps;
  // "carrier": whether the link is up; absent while the interface is down
  // (the kernel refuses the read then).
  std::optional<bool> carrier;
  // "duplex": full is true, half false; absent when unknown.
  std::optional<bool> fullDuplex;
  core::NetworkInterfaceInfo::Counters counters;
  bool hasDevice = false;  // a device (card, adapter) stands behind it
  bool isWireless = false;
  bool isBridge = false;
  std::int64_t type = 0;             // ARPHRD_* (1 Ethernet, 772 loopback, 65534 none)
  std::vector<std::string> members;  // a bridge's ports, by name
  std::optional<std::string> modalias;

  friend bool operator==(const InterfaceLink&, const InterfaceLink&) = default;
};

// Whether a name can be an interface's folder name (no "/", not "." or "..",
// at most 15 bytes), so that a name from elsewhere never leaves the folder.
bool isInterfaceName(std::string_view name);

// One interface; absent when it has no folder or its MTU and byte counters
// cannot be read. A counter other than the byte counts that cannot be read is 0.
std::optional<InterfaceLink> readInterfaceLink(std::string_view name, const SystemRoots& roots = {});

// What ethtool's link settings say (ETHTOOL_GLINKSETTINGS, which needs no
// privilege); absent when the driver has none or the request fails.
struct EthtoolLink {
  std::optional<std::uint64_t> speedMbps;
  std::optional<bool> fullDuplex;
  friend bool operator==(const EthtoolLink&, const EthtoolLink&) = default;
};
std::optional<EthtoolLink> readEthtoolLink(const std::string& name);

// The hardware database's model name for a device's modalias
// ("pci:v00008086d000015B8...": ID_MODEL_FROM_DATABASE); absent without the
// database or an entry.
std::optional<std::string> hardwareModelName(const std::string& modalias);

}  // namespace ombrelith::platform
