#pragma once

// One network interface described in full, as the interfaces card shows it:
// what it is, whether it carries traffic, its flags, addresses, DNS, lease and
// counters; with the rules that classify an interface and order the list.

#include <array>
#include <cstdint>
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
#include "Core/Network/NetworkAddress.h"

namespace ombrelith::core {

struct NetworkInterfaceInfo {
  // The first four are hardware kinds.
  enum class Kind {
    wifi,
    ethernet,
    thunderbolt,
    bridge,
    loopback,
    tunnel,
    airDrop,
    lowLatency,
    wifiAware,
    accessPoint,
    privateLink,
    virtualMachine,
    other,
  };

  // Ordered by value: connected first.
  enum class Status : std::int64_t { connected = 0, notConnected = 1, off = 2 };

  // The flags of the BSD interface flag word that the card names.
  enum class Flag {
    up,
    broadcast,
    loopback,
    pointToPoint,
    smart,
    running,
    noARP,
    promiscuous,
    simplex,
    multicast,
  };

  // How the IPv4 address was configured; `Other` carries the method as the
  // system named it.
  struct DHCP {
    friend bool operator==(const DHCP&, const DHCP&) = default;
  };
  struct Manual {
    friend bool operator==(const Manual&, const Manual&) = default;
  };
  struct Other {
    std::string method;
    friend bool operator==(const Other&, const Other&) = default;
  };
  using AddressSource = std::variant<DHCP, Manual, Other>;

  struct Address {
    NetworkAddressFamily family = NetworkAddressFamily::ipv4;
    std::string value;  // also the address's identity
    std::optional<std::string> netmask;
    std::optional<std::int64_t> prefixLength;
    std::optional<std::string> broadcast;
    std::optional<std::string> peer;  // far end of a point-to-point link

    NetworkAddressReach reach() const { return networkAddressReach(value, family); }
    friend bool operator==(const Address&, const Address&) = default;
  };

  // Counted since the machine started.
  struct Counters {
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0;
    std::uint64_t packetsIn = 0;
    std::uint64_t packetsOut = 0;
    std::uint64_t errorsIn = 0;
    std::uint64_t errorsOut = 0;
    std::uint64_t dropsIn = 0;
    std::uint64_t collisions = 0;
    friend bool operator==(const Counters&, const Counters&) = default;
  };

  std::string name;  // BSD name; also the record's identity
  std::optional<std::string> displayName;
  Kind kind = Kind::other;
  Status status = Status::off;
  bool isPrimary = false;
  std::vector<Flag> flags;  // in the declaration order of Flag
  std::optional<std::int64_t> mtu;
  std::optional<std::string> macAddress;
  std::optional<std::string> media;
  std::optional<bool> isFullDuplex;
  std::optional<std::uint64_t> linkSpeed;  // bits per second
  std::vector<Address> addresses;          // as the source found them
  std::optional<std::string> router;
  std::vector<std::string> dnsServers;
  std::vector<std::string> searchDomains;
  std::optional<AddressSource> addressSource;
  std::optional<std::string> dhcpServer;
  std::optional<Date> leaseEnds;
  std::vector<std::string> members;  // a bridge's member interfaces
  std::optional<Counters> counters;

  friend bool operator==(const NetworkInterfaceInfo&, const NetworkInterfaceInfo&) = default;

  // ---- Classification ------------------------------------------------------

  // Interface-name prefixes (the name up to its first numeric character) and
  // the kinds they stand for. `wired` lists the prefixes of wired ports, which
  // are Thunderbolt when the display name says so and Ethernet otherwise. The
  // standard table holds the BSD names; a platform with other names passes
  // its own.
  struct NamePrefixes {
    std::vector<std::pair<std::string, Kind>> kinds;
    std::vector<std::string> wired;
    static const NamePrefixes& standard();
  };

  static Kind kindOf(std::string_view name, const std::optional<std::string>& displayName, bool isWiFi,
                     const NamePrefixes& prefixes = NamePrefixes::standard());

  static bool isHardwareKind(Kind kind) {
    return kind == Kind::wifi || kind == Kind::ethernet || kind == Kind::thunderbolt || kind == Kind::bridge;
  }

  // Down is off; up follows the link state when one is reported, else the
  // running flag together with having an address.
  static Status statusOf(bool isUp, bool isRunning, std::optional<bool> linkActive, bool hasAddress);

  // The flag's bit in the BSD flag word.
  static std::uint32_t bits(Flag flag);
  // The flags whose bits are set, in declaration order; other bits are ignored.
  static std::vector<Flag> flagsFrom(std::uint32_t word);

  // "DHCP" and "BOOTP" are DHCP, "Manual" and "INFORM" manual (exact case);
  // any other method is carried as it is; none gives none.
  static std::optional<AddressSource> addressSourceOf(const std::optional<std::string>& method);

  // ---- Derived -------------------------------------------------------------

  bool isHardware() const { return isHardwareKind(kind); }

  // The first IPv4 address, else the first that reaches beyond the link,
  // else the first address.
  std::optional<Address> mainAddress() const;

  // IPv4 before IPv6; within a family widest reach first; ties keep their order.
  std::vector<Address> orderedAddresses() const;

  // Display order: primary first, then by status, hardware before the rest,
  // then by name in the localized standard order (en2 before en10).
  static std::vector<NetworkInterfaceInfo> sorted(std::vector<NetworkInterfaceInfo> interfaces);
};
OMBRELITH_RECORD(NetworkInterfaceInfo, name, displayName, kind, status, isPrimary, flags, mtu, macAddress, media,
                 isFullDuplex, linkSpeed, addresses, router, dnsServers, searchDomains, addressSource, dhcpServer,
                 leaseEnds, members, counters);
OMBRELITH_RECORD(NetworkInterfaceInfo::DHCP);
OMBRELITH_RECORD(NetworkInterfaceInfo::Manual);
OMBRELITH_RECORD(NetworkInterfaceInfo::Other, method);
OMBRELITH_RECORD(NetworkInterfaceInfo::Address, family, value, netmask, prefixLength, broadcast, peer);
OMBRELITH_RECORD(NetworkInterfaceInfo::Counters, bytesIn, bytesOut, packetsIn, packetsOut, errorsIn, errorsOut, dropsIn,
                 collisions);

// Where the interfaces card gets the inventory, already in display order.
// Blocking; call it off the interface thread.
class NetworkInterfacesSource {
 public:
  virtual ~NetworkInterfacesSource() = default;
  virtual std::vector<NetworkInterfaceInfo> interfaces() = 0;
};

// Raw values of Status, and nothing for any other value.
std::optional<NetworkInterfaceInfo::Status> networkInterfaceStatus(std::int64_t rawValue);

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::NetworkInterfaceInfo::Kind> {
  using K = ombrelith::core::NetworkInterfaceInfo::Kind;
  static constexpr std::array<std::pair<K, std::string_view>, 13> values{{
      {K::wifi, "wifi"},
      {K::ethernet, "ethernet"},
      {K::thunderbolt, "thunderbolt"},
      {K::bridge, "bridge"},
      {K::loopback, "loopback"},
      {K::tunnel, "tunnel"},
      {K::airDrop, "airDrop"},
      {K::lowLatency, "lowLatency"},
      {K::wifiAware, "wifiAware"},
      {K::accessPoint, "accessPoint"},
      {K::privateLink, "privateLink"},
      {K::virtualMachine, "virtualMachine"},
      {K::other, "other"},
  }};
};

template <>
struct ombrelith::core::EnumCases<ombrelith::core::NetworkInterfaceInfo::Flag> {
  using F = ombrelith::core::NetworkInterfaceInfo::Flag;
  static constexpr std::array<std::pair<F, std::string_view>, 10> values{{
      {F::up, "UP"},
      {F::broadcast, "BROADCAST"},
      {F::loopback, "LOOPBACK"},
      {F::pointToPoint, "POINTOPOINT"},
      {F::smart, "SMART"},
      {F::running, "RUNNING"},
      {F::noARP, "NOARP"},
      {F::promiscuous, "PROMISC"},
      {F::simplex, "SIMPLEX"},
      {F::multicast, "MULTICAST"},
  }};
};
