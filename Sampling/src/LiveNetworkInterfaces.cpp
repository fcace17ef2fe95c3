/*
 * Builds one record for each network interface by joining the getifaddrs list with link facts, an
 * optional ethtool reading, Wi-Fi rates and the settings of the network services. The list can
 * hold several entries for one interface, so it is first folded by name into parts; each part is
 * then joined with the other sources and the result is sorted. Flags are put into the BSD bit
 * layout during the folding, and the later tests and the InterfaceInfo helpers get that layout. A
 * source that has nothing for an interface leaves its fields unset and does not drop the
 * interface.
 */
#include "Sampling/LiveNetworkInterfaces.h"

#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netdb.h>
#include <netinet/in.h>

#include <array>
#include <bit>
#include <cstdio>
#include <memory>

#include "Platform/TextFields.h"

namespace ombrelith::sampling {

namespace {

using InterfaceInfo = core::NetworkInterfaceInfo;

// Linux's flag bits that the BSD word has elsewhere or not at all.
constexpr std::uint32_t linuxMulticast = 0x1000;  // IFF_MULTICAST
constexpr std::uint32_t bsdMulticast = 0x8000;
constexpr std::uint32_t bsdPointToPoint = 0x10;
constexpr std::uint32_t bsdUp = 0x1;
constexpr std::uint32_t bsdRunning = 0x40;

// Tells only the two IP families apart: addressString turns away other families first, so whatever
// is not IPv4 here is IPv6.
socklen_t inventorySocketLength(const sockaddr* address) {
  return address->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
}

}  // namespace

// Bits outside the mask are dropped, so that a Linux bit with another meaning in the BSD word
// cannot pass for it. Multicast is the one bit that moves: 0x1043 (up, broadcast, running,
// multicast) keeps 0x43 and gains 0x8000, which makes 0x8043.
std::uint32_t LiveNetworkInterfaces::bsdFlags(std::uint32_t linuxFlags) {
  // Up, broadcast, loopback, point-to-point, running, no-ARP and promiscuous
  // share their bits with the BSD word.
  std::uint32_t word = linuxFlags & (0x1 | 0x2 | 0x8 | 0x10 | 0x40 | 0x80 | 0x100);
  if (linuxFlags & linuxMulticast) word |= bsdMulticast;
  return word;
}

// Gives the numeric text of an IPv4 or IPv6 address, and nothing for null, another family or a
// failed conversion. NI_NUMERICHOST keeps getnameinfo from looking up a host name, which could
// block on the network.
std::optional<std::string> LiveNetworkInterfaces::addressString(const sockaddr* address) {
  if (!address || (address->sa_family != AF_INET && address->sa_family != AF_INET6)) return std::nullopt;
  std::array<char, 1025> host{};
  if (::getnameinfo(address, inventorySocketLength(address), host.data(), host.size(), nullptr, 0, NI_NUMERICHOST) != 0)
    return std::nullopt;
  // A link-local IPv6 address comes back with its scope, which is no part of the address:
  // "fe80::1%eth0" is cut to "fe80::1".
  const auto segments = platform::splitWords(std::string_view(host.data()), "%");
  if (segments.empty()) return std::nullopt;
  return std::string(segments.front());
}

std::int64_t LiveNetworkInterfaces::prefixLength(const sockaddr* netmask) {
  if (!netmask) return 0;
  std::int64_t bits = 0;
  if (netmask->sa_family == AF_INET) {
    bits = std::popcount(reinterpret_cast<const sockaddr_in*>(netmask)->sin_addr.s_addr);
  } else if (netmask->sa_family == AF_INET6) {
    for (std::uint8_t byte : reinterpret_cast<const sockaddr_in6*>(netmask)->sin6_addr.s6_addr)
      bits += std::popcount(byte);
  }
  return bits;
}

// Reads the hardware address from a link-layer entry. Only six-byte addresses are taken, and all
// zeros, as the loopback interface reports, count as having none.
std::optional<std::string> LiveNetworkInterfaces::macAddress(const sockaddr* address) {
  if (!address || address->sa_family != AF_PACKET) return std::nullopt;
  const auto* link = reinterpret_cast<const sockaddr_ll*>(address);
  if (link->sll_halen != 6) return std::nullopt;
  bool allZero = true;
  for (int i = 0; i < 6; ++i) allZero = allZero && link->sll_addr[i] == 0;
  if (allZero) return std::nullopt;
  // Six pairs of digits and five colons make 17 characters; the eighteenth is the terminating
  // zero.
  std::array<char, 18> text{};
  std::snprintf(text.data(), text.size(), "%02x:%02x:%02x:%02x:%02x:%02x", link->sll_addr[0], link->sll_addr[1],
                link->sll_addr[2], link->sll_addr[3], link->sll_addr[4], link->sll_addr[5]);
  return std::string(text.data());
}

// Folds the list into one part per interface name. An interface without any address still gets its
// part with flags, because the table entry is made before the address is looked at.
std::map<std::string, LiveNetworkInterfaces::Part> LiveNetworkInterfaces::parts(const ifaddrs* list) {
  std::map<std::string, Part> table;
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_name) continue;
    Part& part = table[entry->ifa_name];
    // Every entry of an interface carries the interface's flags, so writing them again for each
    // one is enough. They must be set before the point-to-point test below.
    part.flags = bsdFlags(entry->ifa_flags);
    const sockaddr* address = entry->ifa_addr;
    if (!address) continue;
    if (address->sa_family == AF_INET || address->sa_family == AF_INET6) {
      const bool ipv4 = address->sa_family == AF_INET;
      auto value = addressString(address);
      if (!value) continue;
      InterfaceInfo::Address record;
      record.family = ipv4 ? core::NetworkAddressFamily::ipv4 : core::NetworkAddressFamily::ipv6;
      record.value = std::move(*value);
      if (entry->ifa_netmask) {
        if (ipv4) record.netmask = addressString(entry->ifa_netmask);
        record.prefixLength = prefixLength(entry->ifa_netmask);
      }
      // Linux keeps the broadcast and the peer address in one field, as BSD does.
      if (entry->ifa_ifu.ifu_dstaddr) {
        auto far = addressString(entry->ifa_ifu.ifu_dstaddr);
        // The flag decides which meaning the shared field has. An IPv6 address on a link that is
        // not point-to-point keeps neither, as IPv6 has no broadcast.
        if (part.flags & bsdPointToPoint)
          record.peer = std::move(far);
        else if (ipv4)
          record.broadcast = std::move(far);
      }
      part.addresses.push_back(std::move(record));
    } else if (address->sa_family == AF_PACKET) {
      part.mac = macAddress(address);
    }
  }
  return table;
}

// The table is built at the first call and lives until the program ends, so callers may hold the
// reference. Its second list holds the wired port names apart from the kinds.
const InterfaceInfo::NamePrefixes& LiveNetworkInterfaces::linuxPrefixes() {
  using Kind = InterfaceInfo::Kind;
  static const InterfaceInfo::NamePrefixes table{
      {
          {"lo", Kind::loopback},
          {"tun", Kind::tunnel},
          {"tap", Kind::tunnel},
          {"wg", Kind::tunnel},
          {"ppp", Kind::tunnel},
          {"ipsec", Kind::tunnel},
          {"gre", Kind::tunnel},
          {"gretap", Kind::tunnel},
          {"sit", Kind::tunnel},
          {"ip", Kind::tunnel},  // ip6tnl and ip6gre, cut at their first digit
          {"ipip", Kind::tunnel},
          {"ip_vti", Kind::tunnel},
          {"vti", Kind::tunnel},
          {"tailscale", Kind::tunnel},
          {"br", Kind::bridge},
          {"virbr", Kind::bridge},
          {"docker", Kind::bridge},
          {"veth", Kind::virtualMachine},
          {"vnet", Kind::virtualMachine},
          {"vmnet", Kind::virtualMachine},
          {"vboxnet", Kind::virtualMachine},
      },
      // Classic and predictable names of wired ports (eth0, eno1, enp3s0,
      // ens33, enx001122334455).
      {"eth", "en", "eno", "enp", "ens", "enx", "enP"},
  };
  return table;
}

// A rate without an entry, such as 40000, gets no name instead of the nearest one.
std::optional<std::string> LiveNetworkInterfaces::mediaName(std::uint64_t speedMbps) {
  switch (speedMbps) {
    case 10:
      return "10baseT";
    case 100:
      return "100baseTX";
    case 1000:
      return "1000baseT";
    case 2500:
      return "2500baseT";
    case 5000:
      return "5000baseT";
    case 10000:
      return "10GbaseT";
    default:
      return std::nullopt;
  }
}

// Without link facts the answer stays empty and ethtool is not asked.
LiveNetworkInterfaces::Media LiveNetworkInterfaces::media(const std::string& name,
                                                          const std::optional<platform::InterfaceLink>& link) const {
  Media answer;
  if (!link) return answer;
  answer.active = link->carrier;
  std::optional<platform::EthtoolLink> settings;
  if (ethtool_) settings = ethtool_(name);
  // Speed and duplex fall back separately: when ethtool gives a speed but no duplex, the duplex
  // still comes from the link.
  const auto speed = settings && settings->speedMbps ? settings->speedMbps : link->speedMbps;
  const auto duplex = settings && settings->fullDuplex ? settings->fullDuplex : link->fullDuplex;
  // Only a wired Ethernet port has a media name: tunnels and veth pairs
  // report made-up rates.
  if (link->hasDevice && !link->isWireless && link->type == ARPHRD_ETHER && speed) answer.name = mediaName(*speed);
  // Half duplex and unknown duplex both leave the field at its default.
  if (duplex == true) answer.fullDuplex = true;
  return answer;
}

InterfaceInfo LiveNetworkInterfaces::info(const std::string& name, const Part& part,
                                          const std::optional<platform::InterfaceLink>& link, const Services& services,
                                          const std::map<std::string, std::uint64_t>& wifiRates) const {
  InterfaceInfo info;
  info.name = name;
  // The display name has to be set before the kind, because kindOf takes it as an argument.
  if (link && link->modalias && model_) info.displayName = model_(*link->modalias);
  const bool isWiFi = link && link->isWireless;
  // What the link says about being a bridge outranks the name, so a bridge called "lan0" is still
  // one.
  info.kind = link && link->isBridge ? InterfaceInfo::Kind::bridge
                                     : InterfaceInfo::kindOf(name, info.displayName, isWiFi, linuxPrefixes());
  const auto answer = media(name, link);
  info.status =
      InterfaceInfo::statusOf(part.flags & bsdUp, part.flags & bsdRunning, answer.active, !part.addresses.empty());
  info.isPrimary = services.primary == name;
  info.flags = InterfaceInfo::flagsFrom(part.flags);
  if (link) info.mtu = link->mtu;
  info.macAddress = part.mac;
  info.media = answer.name;
  info.isFullDuplex = answer.fullDuplex;
  // Wi-Fi takes its speed from the rates alone; without a positive rate it stays unset, even if
  // the link gives a figure. Other links report Mbit/s, which is scaled to bit/s: 1000 becomes
  // 1,000,000,000.
  if (isWiFi) {
    if (auto rate = wifiRates.find(name); rate != wifiRates.end() && rate->second > 0) info.linkSpeed = rate->second;
  } else if (link && link->speedMbps) {
    info.linkSpeed = *link->speedMbps * 1'000'000;
  }
  info.addresses = part.addresses;
  // An interface that no service is bound to keeps its router, DNS and DHCP fields unset.
  if (auto service = services.byInterface.find(name); service != services.byInterface.end()) {
    const Service& s = service->second;
    info.router = s.router;
    info.dnsServers = s.dns;
    info.searchDomains = s.searchDomains;
    info.addressSource = InterfaceInfo::addressSourceOf(s.configMethod);
    info.dhcpServer = s.dhcpServer;
    info.leaseEnds = s.leaseEnds;
  }
  if (link) info.members = link->members;
  if (link) info.counters = link->counters;
  return info;
}

// An empty table returns before the services are asked. That call also fills wifiRates through the
// pointer, so it must come before the loop that reads the rates.
std::vector<InterfaceInfo> LiveNetworkInterfaces::interfaces(const ifaddrs* list) {
  const auto table = parts(list);
  if (table.empty()) return {};
  std::map<std::string, std::uint64_t> wifiRates;
  const auto settings = services(&wifiRates);
  std::vector<InterfaceInfo> out;
  out.reserve(table.size());
  for (const auto& [name, part] : table)
    out.push_back(info(name, part, platform::readInterfaceLink(name, roots_), settings, wifiRates));
  return InterfaceInfo::sorted(std::move(out));
}

std::vector<InterfaceInfo> LiveNetworkInterfaces::interfaces() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  // Frees the list on every way out. The parts hold their own strings and numbers, so nothing in
  // the returned records points into it.
  std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owned(list, ::freeifaddrs);
  return interfaces(list);
}

}  // namespace ombrelith::sampling
