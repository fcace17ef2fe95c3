#pragma once

// The machine's network interfaces as sysfs shows them (/sys/class/net) and
// the interface that carries the default route (/proc/net/route, then
// /proc/net/ipv6_route).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Platform/SystemRoots.h"

namespace ombrelith::platform {

struct InterfaceStatistics {
  std::string name;
  // /sys/class/net/<name>/device exists: the interface sits on hardware (a
  // network card, a USB adapter, a modem), unlike loopback, bridges, veth
  // pairs, tunnels and the other interfaces the kernel makes up.
  bool hasDevice = false;
  std::uint64_t bytesIn = 0;   // statistics/rx_bytes
  std::uint64_t bytesOut = 0;  // statistics/tx_bytes
  friend bool operator==(const InterfaceStatistics&, const InterfaceStatistics&) = default;
};

// Every interface whose two byte counters could be read, by name. Fails only
// when the interface folder itself cannot be read; an interface that vanishes
// while it is read is left out.
std::expected<std::vector<InterfaceStatistics>, std::error_code> readInterfaceStatistics(
    const SystemRoots& roots = {});

// The interface of the usable default route with the lowest metric (the
// first of equals) in /proc/net/route's text; absent when there is none.
std::optional<std::string> parseIPv4DefaultRoute(std::string_view routeTable);
// The same for /proc/net/ipv6_route's text; the kernel's unreachable
// default on the loopback interface does not count.
std::optional<std::string> parseIPv6DefaultRoute(std::string_view routeTable);

// The IPv4 default route's interface, else the IPv6 one's.
std::optional<std::string> defaultRouteInterface(const SystemRoots& roots = {});

}  // namespace ombrelith::platform
