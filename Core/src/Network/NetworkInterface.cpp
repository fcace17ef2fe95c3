/*
 * Classifies network interfaces and puts them and their addresses in order. Raw facts such as the
 * name, link state, flag word and address method become enum values through small functions that
 * depend only on their arguments. The address and sorting functions work on finished records and
 * return copies, leaving the stored address list as it was.
 */
#include "Core/Network/NetworkInterface.h"

#include <algorithm>

#include "Core/Foundation/NameOrder.h"
#include "Core/Foundation/UnicodeText.h"

namespace ombrelith::core {

using Info = NetworkInterfaceInfo;

const Info::NamePrefixes& Info::NamePrefixes::standard() {
  static const NamePrefixes table{
      {
          {"lo", Kind::loopback},
          {"utun", Kind::tunnel},
          {"ipsec", Kind::tunnel},
          {"ppp", Kind::tunnel},
          {"tun", Kind::tunnel},
          {"tap", Kind::tunnel},
          {"gif", Kind::tunnel},
          {"stf", Kind::tunnel},
          {"awdl", Kind::airDrop},
          {"llw", Kind::lowLatency},
          {"nan", Kind::wifiAware},
          {"ap", Kind::accessPoint},
          {"anpi", Kind::privateLink},
          {"vmenet", Kind::virtualMachine},
          {"vmnet", Kind::virtualMachine},
          {"bridge", Kind::bridge},
      },
      {"en"},
  };
  return table;
}

Info::Kind Info::kindOf(std::string_view name, const std::optional<std::string>& displayName, bool isWiFi,
                        const NamePrefixes& prefixes) {
  // Asked first, because a name such as "en0" would otherwise come out as ethernet.
  if (isWiFi) return Kind::wifi;
  // "utun3" is cut to "utun", which must then equal an entry in full, so "ap" does not catch
  // "anpi" and the table needs no special order.
  const std::string_view prefix = name.substr(0, unicode::lengthBeforeNumber(name));
  for (const auto& [p, kind] : prefixes.kinds)
    if (p == prefix) return kind;
  for (const auto& wired : prefixes.wired) {
    if (wired != prefix) continue;
    if (displayName && unicode::containsIgnoringCase(*displayName, "Thunderbolt")) return Kind::thunderbolt;
    return Kind::ethernet;
  }
  return Kind::other;
}

Info::Status Info::statusOf(bool isUp, bool isRunning, std::optional<bool> linkActive, bool hasAddress) {
  if (!isUp) return Status::off;
  // A known link state decides alone, even without an address. Only when it is unknown do running
  // and having an address together stand in for it.
  if (linkActive) return *linkActive ? Status::connected : Status::notConnected;
  return isRunning && hasAddress ? Status::connected : Status::notConnected;
}

std::uint32_t Info::bits(Flag flag) {
  switch (flag) {
    case Flag::up: return 0x1;
    case Flag::broadcast: return 0x2;
    case Flag::loopback: return 0x8;
    case Flag::pointToPoint: return 0x10;
    case Flag::smart: return 0x20;
    case Flag::running: return 0x40;
    case Flag::noARP: return 0x80;
    case Flag::promiscuous: return 0x100;
    case Flag::simplex: return 0x800;
    case Flag::multicast: return 0x8000;
  }
  return 0;
}

std::vector<Info::Flag> Info::flagsFrom(std::uint32_t word) {
  std::vector<Flag> out;
  // The result follows the order of allCases, and bits that match no flag are dropped: 0x41 gives
  // up and running.
  for (Flag flag : allCases<Flag>())
    if ((word & bits(flag)) != 0) out.push_back(flag);
  return out;
}

std::optional<Info::AddressSource> Info::addressSourceOf(const std::optional<std::string>& method) {
  if (!method) return std::nullopt;
  if (*method == "DHCP" || *method == "BOOTP") return AddressSource(DHCP{});
  if (*method == "Manual" || *method == "INFORM") return AddressSource(Manual{});
  // An unlisted method keeps its text, while a missing one gives no source at all.
  return AddressSource(Other{*method});
}

std::optional<Info::Address> Info::mainAddress() const {
  // The first IPv4 address wins whatever its reach, so the next loop matters only without one.
  // Link-local and loopback addresses of other families are used just when nothing better exists.
  for (const auto& a : addresses)
    if (a.family == NetworkAddressFamily::ipv4) return a;
  for (const auto& a : addresses) {
    const auto reach = a.reach();
    if (reach == NetworkAddressReach::internet || reach == NetworkAddressReach::privateNetwork) return a;
  }
  if (!addresses.empty()) return addresses.front();
  return std::nullopt;
}

std::vector<Info::Address> Info::orderedAddresses() const {
  std::vector<std::pair<std::pair<NetworkAddressFamily, NetworkAddressReach>, const Address*>> keyed;
  keyed.reserve(addresses.size());
  // Reach is worked out once per address, not in each comparison. The pointers refer into
  // addresses, which does not change during the call.
  for (const auto& a : addresses) keyed.push_back({{a.family, a.reach()}, &a});
  // Family counts before reach, and equal keys keep their given order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<Address> out;
  out.reserve(keyed.size());
  for (const auto& k : keyed) out.push_back(*k.second);
  return out;
}

std::vector<Info> Info::sorted(std::vector<Info> interfaces) {
  // Each test decides only when those before it tie: the primary interface, then status, then
  // hardware, then name. Full ties keep the incoming order.
  std::stable_sort(interfaces.begin(), interfaces.end(), [](const Info& a, const Info& b) {
    if (a.isPrimary != b.isPrimary) return a.isPrimary;
    if (a.status != b.status) return a.status < b.status;
    if (a.isHardware() != b.isHardware()) return a.isHardware();
    return nameLess(a.name, b.name);
  });
  return interfaces;
}

// A raw value outside 0 to 2 gives nothing rather than a default status.
std::optional<Info::Status> networkInterfaceStatus(std::int64_t rawValue) {
  switch (rawValue) {
    case 0: return Info::Status::connected;
    case 1: return Info::Status::notConnected;
    case 2: return Info::Status::off;
    default: return std::nullopt;
  }
}

}  // namespace ombrelith::core
