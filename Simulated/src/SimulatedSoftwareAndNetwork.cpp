/*
 * Provides fixed demonstration data about installed software, its known vulnerabilities, the
 * current connection, the network interfaces and a Wi-Fi scan. Small builders fill the core
 * structs, and the public methods assemble them into lists. Most answers are built anew on each
 * call; the interface groups are made once and then copied. The clock is used only for the end of
 * the address lease and the time of the scan.
 */
#include "Simulated/SimulatedSoftwareAndNetwork.h"

#include <chrono>

#include "Simulated/SimulatedNames.h"

namespace ombrelith::simulated {

namespace {

using Interface = core::NetworkInterfaceInfo;
using InterfaceFlag = Interface::Flag;

// The two trailing arguments are optional because IPv6 entries have no broadcast address and only
// the tunnel names a peer.
Interface::Address interfaceAddress(core::NetworkAddressFamily family, std::string value,
                                    std::optional<std::string> netmask, std::int64_t prefix,
                                    std::optional<std::string> broadcast = std::nullopt,
                                    std::optional<std::string> peer = std::nullopt) {
  return {family, std::move(value), std::move(netmask), prefix, std::move(broadcast), std::move(peer)};
}

// Sets what every interface here has in common. Addresses, counters, link speed and the primary
// mark keep their defaults until the caller fills them in, so an unconnected interface needs
// little more than this.
Interface bareInterface(std::string name, std::optional<std::string> displayName, Interface::Kind kind,
                        Interface::Status status, std::vector<InterfaceFlag> flags, std::int64_t mtu,
                        std::optional<std::string> mac) {
  Interface i;
  i.name = std::move(name);
  i.displayName = std::move(displayName);
  i.kind = kind;
  i.status = status;
  i.flags = std::move(flags);
  i.mtu = mtu;
  i.macAddress = std::move(mac);
  return i;
}

const std::vector<InterfaceFlag> ordinaryFlags{InterfaceFlag::up,      InterfaceFlag::broadcast,
                                               InterfaceFlag::smart,   InterfaceFlag::running,
                                               InterfaceFlag::simplex, InterfaceFlag::multicast};
// The same flags as above with promiscuous added, which an interface has when it accepts frames
// meant for other stations.
const std::vector<InterfaceFlag> listeningFlags{
    InterfaceFlag::up,          InterfaceFlag::broadcast, InterfaceFlag::smart,    InterfaceFlag::running,
    InterfaceFlag::promiscuous, InterfaceFlag::simplex,   InterfaceFlag::multicast};

// Takes the time as an argument because the lease end is fixed relative to it; the other groups
// need no clock.
std::vector<Interface> wifiGroup(core::Date firstCall) {
  using F = core::NetworkAddressFamily;
  Interface en0 = bareInterface(std::string(SimulatedNames::wifiInterface), "Wi-Fi", Interface::Kind::wifi,
                                Interface::Status::connected, ordinaryFlags, 1'500, "a4:83:e7:00:00:10");
  // The only interface marked primary. Its name, address and router are repeated in
  // SimulatedNetworkDetails::details(), so a change here belongs there too.
  en0.isPrimary = true;
  en0.linkSpeed = 866'000'000;
  // The prefix and the netmask state the same thing and must agree: 24 bits are three full octets,
  // which leaves the last one for hosts and makes the broadcast address end in 255. Of the two
  // IPv6 entries the first is link-local and the second comes from the range reserved for
  // documentation.
  en0.addresses = {interfaceAddress(F::ipv4, "192.168.1.24", "255.255.255.0", 24, "192.168.1.255"),
                   interfaceAddress(F::ipv6, "fe80::1c8f:0:0:10", std::nullopt, 64),
                   interfaceAddress(F::ipv6, "2001:db8:a180:42::1b", std::nullopt, 64)};
  en0.router = "192.168.1.1";
  en0.dnsServers = {"192.168.1.1", "2001:db8:a180:42::1"};
  en0.searchDomains = {"home"};
  en0.addressSource = Interface::DHCP{};
  en0.dhcpServer = "192.168.1.1";
  // 50,400 seconds are 14 hours after the first reading.
  en0.leaseEnds = firstCall + std::chrono::duration<double>(50'400);
  // The counters are filled by position, so their order has to follow the struct.
  en0.counters = Interface::Counters{48'210'000'000, 6'940'000'000, 41'200'000, 12'800'000, 0, 3, 12, 0};
  return {std::move(en0)};
}

std::vector<Interface> wiredGroup() {
  using S = Interface::Status;
  Interface en1 = bareInterface("thunderbolt0", "Thunderbolt", Interface::Kind::thunderbolt, S::notConnected, listeningFlags,
                                1'500, "36:00:00:00:e2:01");
  en1.media = "autoselect";
  en1.isFullDuplex = true;
  Interface en3 = bareInterface("enx3600000e244", "USB Ethernet", Interface::Kind::ethernet, S::notConnected,
                                ordinaryFlags, 1'500, "36:00:00:00:e2:44");
  // libvirt's bridge for virtual machines, with none running.
  Interface bridge = bareInterface("virbr0", std::nullopt, Interface::Kind::bridge, S::notConnected, ordinaryFlags,
                                   1'500, "52:54:00:00:e2:00");
  return {std::move(en1), std::move(en3), std::move(bridge)};
}

std::vector<Interface> virtualGroup() {
  using F = core::NetworkAddressFamily;
  using S = Interface::Status;
  // A tunnel joins two ends and has no hardware address, hence the point-to-point flag, no
  // broadcast flag and an empty MAC. Its MTU lies below the usual 1,500 because the tunnel's own
  // headers need room in the outer packet.
  Interface utun =
      bareInterface("wg0", std::nullopt, Interface::Kind::tunnel, S::connected,
                    {InterfaceFlag::up, InterfaceFlag::pointToPoint, InterfaceFlag::running, InterfaceFlag::multicast},
                    1'380, std::nullopt);
  // A 32-bit prefix covers this one address alone. The nullopt stands in for the broadcast address
  // so that the last argument lands on the peer.
  utun.addresses = {interfaceAddress(F::ipv4, "100.64.0.6", "255.255.255.255", 32, std::nullopt, "100.64.0.6")};
  utun.counters = Interface::Counters{182'000'000, 41'000'000, 201'000, 96'000, 0, 0, 0, 0};
  Interface lo =
      bareInterface("lo", std::nullopt, Interface::Kind::loopback, S::connected,
                    {InterfaceFlag::up, InterfaceFlag::loopback, InterfaceFlag::running, InterfaceFlag::multicast},
                    16'384, std::nullopt);
  lo.addresses = {interfaceAddress(F::ipv4, "127.0.0.1", "255.0.0.0", 8),
                  interfaceAddress(F::ipv6, "::1", std::nullopt, 128)};
  // The first two figures match, as do the next two, since what is sent over loopback is also
  // received there.
  lo.counters = Interface::Counters{3'100'000'000, 3'100'000'000, 2'400'000, 2'400'000, 0, 0, 0, 0};
  return {std::move(utun), std::move(lo)};
}

// An empty latest means that no newer version is named for the entry. The runtime is given only
// for language runtimes, so libraries and tools can leave it out.
core::InstalledSoftware demoSoftware(std::string name, std::string version, std::optional<std::string> latest,
                                     core::InstalledSoftware::Origin origin, bool onRequest,
                                     std::optional<core::Runtime> runtime = std::nullopt) {
  core::InstalledSoftware item;
  item.name = std::move(name);
  item.version = std::move(version);
  item.latest = std::move(latest);
  item.origin = origin;
  item.onRequest = onRequest;
  item.runtime = std::move(runtime);
  return item;
}

}  // namespace

std::vector<core::InstalledSoftware> SimulatedInstalledSoftware::inventory() {
  using O = core::InstalledSoftware::Origin;
  using R = core::Runtime::Kind;
  // Built ahead of the list because the deprecation is set afterwards; demoSoftware() has no
  // argument for it.
  auto php = demoSoftware("php@8.1", "8.1.34", std::nullopt, O::homebrew, true, core::Runtime{R::php, "8.1"});
  php.deprecation = core::InstalledSoftware::Deprecation{false, "unsupported"};
  return {
      demoSoftware("openssl@3", "3.5.1", "3.5.9", O::homebrew, false),
      std::move(php),
      demoSoftware("node", "20.11.1", std::nullopt, O::nvm, true, core::Runtime{R::node, "20"}),
      demoSoftware("python", "3.10.14", std::nullopt, O::pyenv, true, core::Runtime{R::python, "3.10"}),
      demoSoftware("gh", "2.101.0", "2.103.0", O::homebrew, true),
      demoSoftware("python3", "3.9.6", std::nullopt, O::apple, true, core::Runtime{R::python, "3.9"}),
  };
}

std::optional<core::VulnerabilityScan> SimulatedInstalledSoftware::vulnerabilities() {
  using S = core::Vulnerability::Severity;
  core::VulnerabilityScan scan;
  // The findings are filed under the package name, spelled exactly as in inventory(), so that the
  // two can be matched.
  scan.found["openssl@3"] = {{"CVE-2026-54873", S::high, "Out-of-bounds read in the TLS 1.3 key share"},
                             {"CVE-2026-35189", S::medium, "Timing side channel in RSA decryption"}};
  // A skipped package is named separately, so its lack of findings is not taken for a clean
  // result. This one does not appear in inventory().
  scan.skipped = {"sqlite"};
  return scan;
}

// Writes one line per requested name, in the order given; "gh" becomes "gh → newest". Names are
// not looked up in the inventory, repeated names give repeated lines, and an empty request gives
// an empty plan.
std::vector<std::string> SimulatedInstalledSoftware::upgradePlan(const std::vector<std::string>& formulae) {
  std::vector<std::string> lines;
  lines.reserve(formulae.size());
  for (const auto& name : formulae) lines.push_back(name + " \u2192 newest");
  return lines;
}

std::optional<core::NetworkDetails> SimulatedNetworkDetails::details() {
  // These values restate the Wi-Fi interface built by wifiGroup(): the same name, address and
  // router, and 866.0 here for its link speed of 866,000,000.
  return core::NetworkDetails{std::string(SimulatedNames::wifiInterface), "Wi-Fi", "192.168.1.24", "192.168.1.1",
                              core::NetworkDetails::WiFi{-58, -94, 866.0, 149, core::NetworkDetails::Band::ghz5}};
}

std::vector<core::NetworkInterfaceInfo> SimulatedNetworkInterfaces::interfaces() {
  // Each group is made once for the process (thread-safe static starts), so
  // the lease end never moves, and never destroyed, so a read still running
  // at exit does not copy a freed group.
  static const auto& wifi = *new std::vector<Interface>(wifiGroup(clock_.now()));
  static const auto& wired = *new std::vector<Interface>(wiredGroup());
  static const auto& virtuals = *new std::vector<Interface>(virtualGroup());
  // The shared groups are const and are copied here, so a caller may change its list without
  // affecting later calls.
  std::vector<Interface> all = wifi;
  all.insert(all.end(), wired.begin(), wired.end());
  all.insert(all.end(), virtuals.begin(), virtuals.end());
  // The final order is decided by sorted(), not by the order in which the groups were joined.
  return Interface::sorted(std::move(all));
}

core::WiFiScanReading SimulatedWiFiScan::scan() {
  using B = core::NetworkDetails::Band;
  core::WiFiScan scan;
  // Only the time differs from call to call; the channels and signal levels below are constant.
  scan.at = clock_.now();
  // The three values are channel number, band and width in MHz.
  scan.own = {36, B::ghz5, 80};
  scan.ownRSSI = -54;
  // The first entry repeats the own channel and its level of -54. Several entries share a channel
  // on purpose of the data: two sit on 36 and two on 6, so the list is not one entry per channel.
  scan.heard = {{{36, B::ghz5, 80}, -54}, {{36, B::ghz5, 80}, -61}, {{44, B::ghz5, 80}, -64},
                {{40, B::ghz5, 40}, -72}, {{52, B::ghz5, 80}, -81}, {{1, B::ghz2, 20}, -66},
                {{6, B::ghz2, 20}, -58},  {{6, B::ghz2, 20}, -74},  {{11, B::ghz2, 20}, -83}};
  // Permitted channels are listed as 20 MHz units in the 5 GHz band, numbered in steps of four.
  // The wider channels and the 2.4 GHz ones heard above are not entered.
  for (int channel : {36, 40, 44, 48, 52, 56, 60, 64, 149, 153, 157, 161, 165})
    scan.allowed.insert({channel, B::ghz5, 20});
  return core::WiFiScanReading::scanned(std::move(scan));
}

}  // namespace ombrelith::simulated
