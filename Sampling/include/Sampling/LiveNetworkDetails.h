#pragma once

// Through which connection the machine is online right now, read afresh on
// every call. NetworkManager on the system bus names the primary connection,
// its router and, for Wi-Fi, the rate and channel; without it the default
// route in /proc/net/route stands in. Signal and noise come from
// /proc/net/wireless, the addresses from getifaddrs. Nothing is logged and
// nothing fails: a missing piece is left empty.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Network/NetworkDetails.h"
#include "Platform/Bus.h"
#include "Platform/SystemRoots.h"

namespace ombrelith::sampling {

class LiveNetworkDetails final : public core::NetworkDetailsSource {
 public:
  using BusOpener = std::function<std::expected<platform::Bus, platform::BusError>()>;
  using AddressLookup = std::function<std::optional<std::string>(const std::string& interface, int family)>;

  explicit LiveNetworkDetails(BusOpener openBus = platform::Bus::system, platform::SystemRoots roots = {},
                              AddressLookup address = LiveNetworkDetails::address)
      : openBus_(std::move(openBus)), roots_(std::move(roots)), address_(std::move(address)) {}

  std::optional<core::NetworkDetails> details() override;

  // Tunnels: the names of VPN interfaces, WireGuard's included.
  static bool isVPN(std::string_view interface);
  // The interface's first address of the family (AF_INET, AF_INET6) that is
  // not IPv6 link-local, in numeric form without a scope.
  static std::optional<std::string> address(const std::string& interface, int family);

  // Signal and noise in dBm from /proc/net/wireless; a noise the driver
  // does not measure (-256, or 0) reads as 0, "no noise figure".
  struct WirelessLevels {
    std::int64_t signal = 0;
    std::int64_t noise = 0;
    friend bool operator==(const WirelessLevels&, const WirelessLevels&) = default;
  };
  static std::optional<WirelessLevels> parseWirelessLevels(std::string_view text, std::string_view interface);
  // The first interface /proc/net/wireless lists with a signal: the joined Wi-Fi.
  static std::optional<std::string> joinedWirelessInterface(std::string_view text);

  // The gateway of the interface's default route in /proc/net/route's text.
  static std::optional<std::string> parseIPv4Gateway(std::string_view routeTable, std::string_view interface);

  // The channel number and band of a Wi-Fi frequency in MHz.
  struct Channel {
    std::optional<std::int64_t> number;
    std::optional<core::NetworkDetails::Band> band;
    friend bool operator==(const Channel&, const Channel&) = default;
  };
  static Channel channelOf(std::uint32_t frequencyMHz);

 private:
  BusOpener openBus_;
  platform::SystemRoots roots_;
  AddressLookup address_;
};

}  // namespace ombrelith::sampling
