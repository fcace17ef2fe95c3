/*
 * Describes the primary network connection on request: interface, router, local address and, where
 * there is a radio, its Wi-Fi figures. details asks NetworkManager over the bus first and turns to
 * the kernel's route table only when that can't be asked; an answer that nothing is connected ends
 * the read. Signal levels come from the kernel's wireless table, while rate and frequency come
 * from NetworkManager. For a tunnel, the Wi-Fi part describes the joined radio beneath it. The
 * text parsers take their tables as arguments and keep no state between calls.
 */
#include "Sampling/LiveNetworkDetails.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "Platform/NetworkInterfaces.h"
#include "Platform/TextFields.h"

namespace ombrelith::sampling {

namespace {

constexpr const char* detailsService = "org.freedesktop.NetworkManager";
constexpr const char* detailsManagerPath = "/org/freedesktop/NetworkManager";
constexpr const char* detailsNMPrefix = "org.freedesktop.NetworkManager";
constexpr std::uint32_t detailsDeviceWiFi = 2;
// A details read is on demand, with a person waiting: a hung service must not keep them.
constexpr std::chrono::milliseconds detailsDeadline{1500};

// What NetworkManager says of the primary connection.
struct DetailsFromNM {
  std::string interface;
  std::optional<std::string> product;
  std::optional<std::string> gateway;
  std::optional<std::uint32_t> bitrateKbps;
  std::optional<std::uint32_t> frequencyMHz;
};

// A failed call and a value of another type both give nothing, so T must match the property's bus
// type exactly: a 32-bit unsigned property is not found by asking for a signed one.
template <class T>
std::optional<T> detailsProperty(platform::Bus& bus, const std::string& path, const std::string& interface,
                                 const char* name) {
  auto value = bus.property(detailsService, path, interface, name, detailsDeadline);
  if (!value) return std::nullopt;
  if (const auto* typed = std::get_if<T>(&value->value)) return *typed;
  return std::nullopt;
}

std::optional<std::string> detailsObject(platform::Bus& bus, const std::string& path, const std::string& interface,
                                         const char* name) {
  auto object = detailsProperty<platform::BusObjectPath>(bus, path, interface, name);
  // On this bus "/" stands for no object, so it is treated like a missing path and no further call
  // is made on it.
  if (!object || object->path.empty() || object->path == "/") return std::nullopt;
  return object->path;
}

// Turns empty text into an absent value, so that value_or and the gateway loop pass on to the next
// source.
std::optional<std::string> nonEmpty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

// Rate and frequency of a Wi-Fi device.
void readWiFiFigures(platform::Bus& bus, const std::string& device, DetailsFromNM& details) {
  const std::string wireless = std::string(detailsNMPrefix) + ".Device.Wireless";
  details.bitrateKbps = detailsProperty<std::uint32_t>(bus, device, wireless, "Bitrate");
  // The frequency belongs to the access point, not to the device, so it takes a second lookup.
  // With no active access point only the bitrate is set.
  if (auto point = detailsObject(bus, device, wireless, "ActiveAccessPoint"))
    details.frequencyMHz =
        detailsProperty<std::uint32_t>(bus, *point, std::string(detailsNMPrefix) + ".AccessPoint", "Frequency");
}

// Absent when NetworkManager cannot be asked; an empty interface when it
// answers that there is no primary connection.
std::optional<DetailsFromNM> primaryFromNM(platform::Bus& bus) {
  // The bus is called directly here because detailsProperty would merge a failed call with an
  // unexpected type. The difference matters to details: a failed call leads to the route table,
  // while an empty interface means there is no connection.
  auto primary =
      bus.property(detailsService, detailsManagerPath, detailsNMPrefix, "PrimaryConnection", detailsDeadline);
  if (!primary) return std::nullopt;
  DetailsFromNM details;
  const auto* path = std::get_if<platform::BusObjectPath>(&primary->value);
  if (!path || path->path.empty() || path->path == "/") return details;

  const std::string active = std::string(detailsNMPrefix) + ".Connection.Active";
  const std::string deviceInterface = std::string(detailsNMPrefix) + ".Device";
  auto devices = detailsProperty<platform::BusArray>(bus, path->path, active, "Devices");
  if (!devices || devices->items.empty()) return details;
  // Only the first device of the connection is described.
  const auto* device = std::get_if<platform::BusObjectPath>(&devices->items.front().value);
  if (!device) return details;

  // The IP interface is preferred because addresses are later looked up by this name, and it can
  // differ from the device's own. The argument of value_or is evaluated in either case, so both
  // properties are requested each time.
  details.interface =
      nonEmpty(detailsProperty<std::string>(bus, device->path, deviceInterface, "IpInterface"))
          .value_or(detailsProperty<std::string>(bus, device->path, deviceInterface, "Interface").value_or(""));
  details.product = nonEmpty(detailsProperty<std::string>(bus, device->path, deviceInterface, "Product"));
  // IPv4 is asked first and the loop stops at the first gateway found, so an IPv6 router appears
  // only when there is no IPv4 one.
  for (const auto& [property, configInterface] :
       {std::pair{"Ip4Config", ".IP4Config"}, std::pair{"Ip6Config", ".IP6Config"}}) {
    auto config = detailsObject(bus, path->path, active, property);
    if (!config) continue;
    details.gateway =
        nonEmpty(detailsProperty<std::string>(bus, *config, std::string(detailsNMPrefix) + configInterface, "Gateway"));
    if (details.gateway) break;
  }
  // An absent device type compares unequal, so the wireless calls are skipped for it.
  if (detailsProperty<std::uint32_t>(bus, device->path, deviceInterface, "DeviceType") == detailsDeviceWiFi)
    readWiFiFigures(bus, device->path, details);
  return details;
}

// The Wi-Fi figures NetworkManager has for an interface it manages.
void wifiFiguresByName(platform::Bus& bus, const std::string& interface, DetailsFromNM& details) {
  auto device = bus.call(
      {detailsService, detailsManagerPath, detailsNMPrefix, "GetDeviceByIpIface", {interface}, detailsDeadline, "o"});
  // On failure the figures stay as the caller passed them, and the rest of the Wi-Fi description
  // can still be used.
  if (!device || device->empty()) return;
  if (const auto* path = std::get_if<platform::BusObjectPath>(&device->front().value))
    readWiFiFigures(bus, path->path, details);
}

std::optional<std::int64_t> wirelessNumber(std::string_view field) {
  // The wireless table may put a dot after a number, so "-56." is read as -56. The rest must be
  // used up completely: "56x" or an empty field gives nothing.
  if (!field.empty() && field.back() == '.') field.remove_suffix(1);
  std::int64_t value = 0;
  const auto* end = field.data() + field.size();
  auto [rest, error] = std::from_chars(field.data(), end, value);
  if (error != std::errc() || rest != end) return std::nullopt;
  return value;
}

// Runs of spaces and tabs count as one separator, so no field is empty. The results are views into
// the line and must not outlive its text.
std::vector<std::string_view> wirelessFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) break;
    // With no blank after the field, find_first_of returns npos, and min brings it back to the end
    // of the line.
    const auto end = std::min(line.find_first_of(" \t", at), line.size());
    fields.push_back(line.substr(at, end - at));
    at = end;
  }
  return fields;
}

// The interface a /proc/net/wireless line is about: the text before its
// first colon, leading spaces removed; none without a colon.
std::optional<std::string_view> wirelessInterfaceName(std::string_view line) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto name = line.substr(0, colon);
  name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
  return name;
}

std::optional<LiveNetworkDetails::WirelessLevels> wirelessLineLevels(std::string_view line) {
  // After the colon come status, link, level and noise. For "wlan0: 0000 54. -56. -256" the level
  // is -56, and the noise becomes 0 for unknown; a noise of -95 would be kept.
  const auto fields = wirelessFields(line.substr(line.find(':') + 1));
  if (fields.size() < 4) return std::nullopt;
  const auto level = wirelessNumber(fields[2]);
  const auto noise = wirelessNumber(fields[3]);
  if (!level || !noise) return std::nullopt;
  // Levels are dBm when the driver reports them so (negative); a noise of
  // -256 is the kernel's "not measured".
  return LiveNetworkDetails::WirelessLevels{*level, *noise <= -256 || *noise >= 0 ? 0 : *noise};
}

}  // namespace

// Goes by the start of the name alone, so "utun3", "tun0" and "wg0" all count as tunnels.
bool LiveNetworkDetails::isVPN(std::string_view interface) {
  for (std::string_view prefix : {"utun", "ipsec", "ppp", "tun", "tap", "wg"})
    if (interface.starts_with(prefix)) return true;
  return false;
}

// Returns the first numeric address of the wanted family that isn't an IPv6 link-local one. The
// family must be AF_INET or AF_INET6, as the length passed on is that of one of these two.
std::optional<std::string> LiveNetworkDetails::address(const std::string& interface, int family) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::nullopt;
  // The list is freed on every way out, including the returns inside the loop.
  std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owned(list, ::freeifaddrs);
  for (auto* entry = list; entry; entry = entry->ifa_next) {
    // An interface can be listed without an address, so the pointer is tested before its family is
    // read.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != family || !entry->ifa_name || interface != entry->ifa_name)
      continue;
    const socklen_t length = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    std::array<char, NI_MAXHOST> host{};
    if (::getnameinfo(entry->ifa_addr, length, host.data(), host.size(), nullptr, 0, NI_NUMERICHOST) != 0) continue;
    std::string text(host.data());
    // Removes the scope that a numeric IPv6 address may carry after a percent sign. Without one,
    // find returns npos and the text stays whole.
    text = text.substr(0, text.find('%'));
    if (text.empty()) continue;
    // Setting bit 0x20 makes an ASCII letter lowercase, so the test accepts "FE80" as well as
    // "fe80".
    if (text.size() >= 4 && (text[0] | 0x20) == 'f' && (text[1] | 0x20) == 'e' && text[2] == '8' && text[3] == '0')
      continue;  // link-local
    return text;
  }
  return std::nullopt;
}

std::optional<LiveNetworkDetails::WirelessLevels> LiveNetworkDetails::parseWirelessLevels(std::string_view text,
                                                                                          std::string_view interface) {
  // The first line naming the interface is its line, read well or not, as
  // the joined interface is found.
  bool named = false;
  std::optional<WirelessLevels> found;
  platform::forEachLine(text, [&](std::string_view line) {
    // A line without a colon has no name and never equals the interface, which passes over heading
    // lines.
    if (named || wirelessInterfaceName(line) != interface) return;
    named = true;
    found = wirelessLineLevels(line);
  });
  return found;
}

std::optional<std::string> LiveNetworkDetails::joinedWirelessInterface(std::string_view text) {
  std::optional<std::string> joined;
  std::set<std::string_view> seen;
  platform::forEachLine(text, [&](std::string_view line) {
    if (joined) return;
    const auto name = wirelessInterfaceName(line);
    // Spaces and bars inside the name mark heading text rather than an interface.
    if (!name || name->empty() || name->find_first_of(" |") != std::string_view::npos) return;
    // A name listed again is read from its first line only.
    if (!seen.insert(*name).second) return;
    auto levels = wirelessLineLevels(line);
    // A level of 0 is taken as not joined, so the search goes on to the next interface.
    if (levels && levels->signal != 0) joined = std::string(*name);
  });
  return joined;
}

std::optional<std::string> LiveNetworkDetails::parseIPv4Gateway(std::string_view routeTable,
                                                                std::string_view interface) {
  std::optional<std::string> gateway;
  std::optional<std::uint64_t> bestMetric;
  platform::forEachLine(routeTable, [&](std::string_view line) {
    const auto fields = wirelessFields(line);
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    if (fields.size() < 8 || fields[0] != interface || fields[1] != "00000000" || fields[7] != "00000000") return;
    std::uint32_t raw = 0;
    std::uint64_t metric = 0;
    std::uint32_t flags = 0;
    // Gateway and flags are hexadecimal in this table, but the metric is decimal.
    if (std::from_chars(fields[2].data(), fields[2].data() + fields[2].size(), raw, 16).ec != std::errc() ||
        std::from_chars(fields[3].data(), fields[3].data() + fields[3].size(), flags, 16).ec != std::errc() ||
        std::from_chars(fields[6].data(), fields[6].data() + fields[6].size(), metric).ec != std::errc())
      return;
    constexpr std::uint32_t routeUp = 0x1, routeGateway = 0x2;
    if ((flags & routeUp) == 0 || (flags & routeGateway) == 0 || raw == 0) return;
    // The lowest metric wins, and on a tie the earlier line stays.
    if (bestMetric && *bestMetric <= metric) return;
    // The kernel writes the address in memory order, which is network order.
    in_addr address{};
    // The value is stored as parsed, with no byte swap; swapping would print the four parts of the
    // address in reverse.
    address.s_addr = raw;
    std::array<char, INET_ADDRSTRLEN> text{};
    if (!::inet_ntop(AF_INET, &address, text.data(), text.size())) return;
    gateway = std::string(text.data());
    bestMetric = metric;
  });
  return gateway;
}

LiveNetworkDetails::Channel LiveNetworkDetails::channelOf(std::uint32_t frequencyMHz) {
  using Band = core::NetworkDetails::Band;
  const std::int64_t f = frequencyMHz;
  // Channel 14 lies off the 5 MHz grid of the others: 2484 minus 2407 is 77, which 5 does not
  // divide.
  if (f == 2484) return {14, Band::ghz2};
  // Channels are counted in 5 MHz steps from a base for each band: 2437 gives 30 / 5 = 6, 5180
  // gives 180 / 5 = 36, and 5955 gives 5 / 5 = 1. A frequency between steps matches no channel.
  if (f >= 2412 && f <= 2472 && (f - 2407) % 5 == 0) return {(f - 2407) / 5, Band::ghz2};
  // This one needs its own case, as it lies below the base of 5950 used for the rest of its band.
  if (f == 5935) return {2, Band::ghz6};
  if (f >= 5955 && f <= 7115 && (f - 5950) % 5 == 0) return {(f - 5950) / 5, Band::ghz6};
  if (f >= 5160 && f <= 5885 && (f - 5000) % 5 == 0) return {(f - 5000) / 5, Band::ghz5};
  return {};
}

std::optional<core::NetworkDetails> LiveNetworkDetails::details() {
  std::optional<platform::Bus> bus;
  // The bus is held for the whole call because the Wi-Fi lookup behind a tunnel uses it again.
  if (openBus_)
    if (auto opened = openBus_()) bus.emplace(std::move(*opened));
  std::optional<DetailsFromNM> fromNM;
  if (bus) fromNM = primaryFromNM(*bus);

  core::NetworkDetails details;
  if (fromNM) {
    // NetworkManager answered without an interface, so the route table is not tried as a second
    // opinion.
    if (fromNM->interface.empty()) return std::nullopt;
    details.interface = fromNM->interface;
    details.router = fromNM->gateway;
  } else {
    auto route = platform::defaultRouteInterface(roots_);
    if (!route) return std::nullopt;
    details.interface = *route;
    if (auto table = platform::readTrimmedText(roots_.proc / "net" / "route", 1 << 20))
      details.router = parseIPv4Gateway(*table, details.interface);
  }
  const bool vpn = isVPN(details.interface);
  // A tunnel is named as such even when NetworkManager gives a product; the bare interface name is
  // the last choice.
  details.name = vpn ? "VPN" : fromNM && fromNM->product ? *fromNM->product : details.interface;
  details.localAddress = address_ ? address_(details.interface, AF_INET) : std::nullopt;
  // IPv6 is looked up only when there is no IPv4 address.
  if (!details.localAddress && address_) details.localAddress = address_(details.interface, AF_INET6);

  // Wi-Fi: the primary interface's own, or behind a tunnel the joined network's.
  const auto wireless = platform::readTrimmedText(roots_.proc / "net" / "wireless", 1 << 20).value_or("");
  std::optional<std::string> radio;
  if (vpn)
    radio = joinedWirelessInterface(wireless);
  else if (std::filesystem::exists(roots_.sys / "class" / "net" / details.interface / "wireless"))
    radio = details.interface;
  if (!radio) return details;
  const auto levels = parseWirelessLevels(wireless, *radio);
  // Behind a tunnel a radio without a signal is left out. When the radio is the primary interface
  // itself, Wi-Fi is reported even without levels.
  if (vpn && (!levels || levels->signal == 0)) return details;
  DetailsFromNM figures;
  // Figures already read belong to the primary device, so they fit only when that device is the
  // radio. Behind a tunnel the radio is asked for by name, and without NetworkManager the rate and
  // channel stay unset.
  if (fromNM && !vpn)
    figures = *fromNM;
  else if (bus && fromNM)
    wifiFiguresByName(*bus, *radio, figures);
  core::NetworkDetails::WiFi wifi;
  if (levels) {
    wifi.rssi = levels->signal;
    wifi.noise = levels->noise;
  }
  // NetworkManager gives kilobits per second; dividing by 1000.0 keeps the fraction, so 866700
  // becomes 866.7.
  if (figures.bitrateKbps) wifi.transmitRate = *figures.bitrateKbps / 1000.0;
  if (figures.frequencyMHz) {
    const auto channel = channelOf(*figures.frequencyMHz);
    wifi.channel = channel.number;
    wifi.band = channel.band;
  }
  details.wifi = wifi;
  return details;
}

}  // namespace ombrelith::sampling
