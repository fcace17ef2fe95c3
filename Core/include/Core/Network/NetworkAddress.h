#pragma once

// How far an IP address reaches, decided from its text alone: no lookup, no
// system call.

#include <string_view>

namespace ombrelith::core {

enum class NetworkAddressFamily { ipv4, ipv6 };

// Ordered widest first; the order ranks addresses.
enum class NetworkAddressReach {
  internet,
  privateNetwork,
  localLink,
  thisMac,
};

// The reach of an address written in the given family. Anything not
// recognised reaches the internet; an IPv4 text needs exactly four numbers.
NetworkAddressReach networkAddressReach(std::string_view address, NetworkAddressFamily family);

}  // namespace ombrelith::core
