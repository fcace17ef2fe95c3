// The service settings half of the interface inventory: what NetworkManager
// says of each interface's router, DNS, address method and DHCP lease, and
// which interface is primary.

#include <arpa/inet.h>

#include <array>
#include <chrono>

#include "Core/Foundation/Log.h"
#include "Platform/NetworkInterfaces.h"
#include "Platform/TextFields.h"
#include "Sampling/LiveNetworkDetails.h"
#include "Sampling/LiveNetworkInterfaces.h"

namespace ombrelith::sampling {

namespace {

constexpr const char* settingsService = "org.freedesktop.NetworkManager";
constexpr const char* settingsManagerPath = "/org/freedesktop/NetworkManager";
constexpr std::string_view settingsPrefix = "org.freedesktop.NetworkManager";
constexpr std::uint32_t settingsDeviceWiFi = 2;
// Someone is waiting for the inventory: a service that does not answer
// within a second is given up on for the rest of the call.
constexpr std::chrono::milliseconds settingsDeadline{1000};
// The lease time DHCP uses for a lease that never ends.
constexpr std::string_view settingsInfiniteLease = "4294967295";

// Shared by the whole process and not reset, so a missing NetworkManager is logged once however
// often the inventory is read.
core::LogOnce settingsUnavailableOnce;

using Service = LiveNetworkInterfaces::Service;

// One call's conversation with NetworkManager; once a request times out,
// every later one answers nothing at once.
struct SettingsAsker {
  // Borrowed, so the bus must outlive the asker.
  platform::Bus& bus;
  bool gaveUp = false;

  // All properties of one interface of an object. An unset path, a failure and an earlier time-out
  // all give an empty map, so callers can look up names without checking for errors.
  std::map<std::string, platform::BusValue> all(const std::string& path, std::string_view interface) {
    if (gaveUp || path.empty() || path == "/") return {};
    auto reply =
        bus.properties(settingsService, path, std::string(settingsPrefix) + std::string(interface), settingsDeadline);
    if (!reply) {
      // Only a time-out ends the conversation. Any other error, such as an object that has just
      // vanished, costs this one answer.
      gaveUp = gaveUp || reply.error().isTimedOut();
      return {};
    }
    return std::move(*reply);
  }

  // Calls a method under the same deadline and the same rule for giving up. Unlike all(), it does
  // not screen the path, so the caller must rule out an empty one or "/".
  std::optional<std::vector<platform::BusValue>> call(const std::string& path, std::string_view interface,
                                                      const char* member, const char* signature) {
    if (gaveUp) return std::nullopt;
    auto reply = bus.call({settingsService,
                           path,
                           std::string(settingsPrefix) + std::string(interface),
                           member,
                           {},
                           settingsDeadline,
                           signature});
    if (!reply) {
      gaveUp = gaveUp || reply.error().isTimedOut();
      return std::nullopt;
    }
    return std::move(*reply);
  }
};

// The pointer leads into the map, so it is valid no longer than the map's entry. Null covers both
// a missing property and one that is not text.
const std::string* settingsText(const std::map<std::string, platform::BusValue>& values, const char* name) {
  auto found = values.find(name);
  return found == values.end() ? nullptr : found->second.text();
}

// A missing path becomes an empty string, which all() answers with an empty map. Results can
// therefore be passed on unchecked.
std::string settingsObject(const std::map<std::string, platform::BusValue>& values, const char* name) {
  const auto* text = settingsText(values, name);
  return text ? *text : std::string();
}

// Empty strings and items that are not text are dropped; a missing property gives an empty list.
std::vector<std::string> settingsTexts(const std::map<std::string, platform::BusValue>& values, const char* name) {
  std::vector<std::string> out;
  auto found = values.find(name);
  if (found == values.end()) return out;
  if (const auto* items = found->second.items())
    for (const auto& item : *items)
      if (const auto* text = item.text(); text && !text->empty()) out.push_back(*text);
  return out;
}

// Keeps the order of first appearance: a, b joined by b, c gives a, b, c. Earlier sources
// therefore stay ahead of later ones.
void appendNew(std::vector<std::string>& list, const std::vector<std::string>& more) {
  for (const auto& item : more)
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// An IPv4 configuration's servers: NameserverData's addresses, else the
// older Nameservers (addresses as 32-bit numbers in network order).
std::vector<std::string> ipv4Servers(const std::map<std::string, platform::BusValue>& config) {
  std::vector<std::string> out;
  if (auto data = config.find("NameserverData"); data != config.end())
    if (const auto* items = data->second.items())
      for (const auto& item : *items) {
        // Kept in a named variable because address below points into it.
        auto entry = platform::busDictionary(item);
        if (const auto* address = settingsText(entry, "address"); address && !address->empty()) out.push_back(*address);
      }
  // The older list is read only when the newer one gave no address, so the two are never mixed.
  if (!out.empty()) return out;
  if (auto numbers = config.find("Nameservers"); numbers != config.end())
    if (const auto* items = numbers->second.items())
      for (const auto& item : *items) {
        const auto* raw = std::get_if<std::uint32_t>(&item.value);
        if (!raw) continue;
        in_addr address{};
        address.s_addr = *raw;
        std::array<char, INET_ADDRSTRLEN> text{};
        if (::inet_ntop(AF_INET, &address, text.data(), text.size())) out.emplace_back(text.data());
      }
  return out;
}

// An IPv6 configuration's servers: Nameservers, each 16 bytes.
std::vector<std::string> ipv6Servers(const std::map<std::string, platform::BusValue>& config) {
  std::vector<std::string> out;
  auto numbers = config.find("Nameservers");
  if (numbers == config.end() || !numbers->second.items()) return out;
  for (const auto& item : *numbers->second.items()) {
    const auto* bytes = item.items();
    // An entry of any other length is no IPv6 address and is skipped without affecting its
    // neighbours.
    if (!bytes || bytes->size() != 16) continue;
    in6_addr address{};
    bool valid = true;
    for (std::size_t i = 0; i < 16 && valid; ++i) {
      const auto* byte = std::get_if<std::uint8_t>(&(*bytes)[i].value);
      // A single element that is not a byte ends the loop and discards the whole address, so a
      // half-filled one is never printed.
      valid = byte != nullptr;
      if (valid) address.s6_addr[i] = *byte;
    }
    std::array<char, INET6_ADDRSTRLEN> text{};
    if (valid && ::inet_ntop(AF_INET6, &address, text.data(), text.size())) out.emplace_back(text.data());
  }
  return out;
}

// The texts of a DHCP configuration's options.
std::map<std::string, std::string> dhcpOptions(const std::map<std::string, platform::BusValue>& config) {
  // Options whose values are not text are left out, so lease() sees them as absent.
  std::map<std::string, std::string> out;
  auto options = config.find("Options");
  if (options == config.end()) return out;
  for (const auto& [name, value] : platform::busDictionary(options->second))
    if (const auto* text = value.text()) out.emplace(name, *text);
  return out;
}

// ipv4.method of the connection an active connection runs.
std::optional<std::string> connectionMethod(SettingsAsker& nm, const std::string& activePath) {
  // Follows the chain from the active connection to its stored profile, then to the profile's ipv4
  // group and the method in it. A break at any link gives no value, and the caller decides what to
  // assume.
  const auto active = nm.all(activePath, ".Connection.Active");
  const auto connection = settingsObject(active, "Connection");
  if (connection.empty() || connection == "/") return std::nullopt;
  auto reply = nm.call(connection, ".Settings.Connection", "GetSettings", "a{sa{sv}}");
  if (!reply || reply->empty()) return std::nullopt;
  const auto groups = platform::busDictionary(reply->front());
  auto ipv4 = groups.find("ipv4");
  if (ipv4 == groups.end()) return std::nullopt;
  const auto settings = platform::busDictionary(ipv4->second);
  const auto* method = settingsText(settings, "method");
  if (!method || method->empty()) return std::nullopt;
  return LiveNetworkInterfaces::configMethodOf(*method);
}

// The devices' services, their Wi-Fi rates and the primary interface.
std::optional<LiveNetworkInterfaces::Services> servicesFromNetworkManager(
    platform::Bus& bus, std::map<std::string, std::uint64_t>* wifiRates) {
  // One asker serves the whole call, so a time-out on any device also silences the requests for
  // those after it.
  SettingsAsker nm{bus};
  auto devices = nm.call(settingsManagerPath, "", "GetDevices", "ao");
  // Without a device list there is no result at all, which sends services() to its fallback. Later
  // failures leave gaps in the result instead. No rate has been written to wifiRates by this
  // point.
  if (!devices || devices->empty() || !devices->front().items()) return std::nullopt;

  LiveNetworkInterfaces::Services result;
  // Remembers which interface each device path stands for, because the primary connection names
  // its devices by path.
  std::map<std::string, std::string> interfaceOfDevice;
  for (const auto& item : *devices->front().items()) {
    const auto* devicePath = item.text();
    if (!devicePath) continue;
    const auto device = nm.all(*devicePath, ".Device");
    std::string name = settingsObject(device, "IpInterface");
    if (name.empty()) name = settingsObject(device, "Interface");
    if (name.empty()) continue;
    // Recorded before devices without an address configuration are skipped, so such a device can
    // still be named as primary.
    interfaceOfDevice[*devicePath] = name;

    auto type = device.find("DeviceType");
    // The extra request for the rate is made only for Wi-Fi devices, and only if the caller wants
    // rates.
    if (wifiRates && type != device.end() && type->second.integer() == settingsDeviceWiFi) {
      const auto wireless = nm.all(*devicePath, ".Device.Wireless");
      // NetworkManager gives the rate in kilobits per second and the map holds bits: 866700 is
      // stored as 866700000. A rate of zero or less leaves no entry.
      if (auto rate = wireless.find("Bitrate"); rate != wireless.end())
        if (auto kbps = rate->second.integer(); kbps && *kbps > 0)
          (*wifiRates)[name] = static_cast<std::uint64_t>(*kbps) * 1000;
    }

    const auto ip4Path = settingsObject(device, "Ip4Config");
    const auto ip6Path = settingsObject(device, "Ip6Config");
    const auto ip4 = nm.all(ip4Path, ".IP4Config");
    const auto ip6 = nm.all(ip6Path, ".IP6Config");
    if (ip4.empty() && ip6.empty()) continue;  // no address configuration: no service

    Service& service = result.byInterface[name];
    // IPv4 is looked at first and a router already set is kept, so the IPv6 gateway is used only
    // where there is no IPv4 one.
    for (const auto* config : {&ip4, &ip6})
      if (const auto* gateway = settingsText(*config, "Gateway"); gateway && !gateway->empty() && !service.router)
        service.router = *gateway;
    // IPv4 servers come ahead of IPv6 ones, and an address already listed is not repeated.
    appendNew(service.dns, ipv4Servers(ip4));
    appendNew(service.dns, ipv6Servers(ip6));
    for (const auto* config : {&ip4, &ip6}) {
      appendNew(service.searchDomains, settingsTexts(*config, "Searches"));
      appendNew(service.searchDomains, settingsTexts(*config, "Domains"));
    }
    const auto dhcpPath = settingsObject(device, "Dhcp4Config");
    service.configMethod = connectionMethod(nm, settingsObject(device, "ActiveConnection"));
    if (!dhcpPath.empty() && dhcpPath != "/") {
      // A DHCP configuration is taken as evidence of DHCP when the profile's method could not be
      // read. A method that was read, such as Manual, stands.
      if (!service.configMethod) service.configMethod = "DHCP";
      const auto lease = LiveNetworkInterfaces::lease(dhcpOptions(nm.all(dhcpPath, ".DHCP4Config")));
      service.dhcpServer = lease.server;
      service.leaseEnds = lease.ends;
    }
  }

  // The empty suffix asks for the manager's own interface, whose name is the bare prefix.
  const auto manager = nm.all(settingsManagerPath, "");
  const auto primary = settingsObject(manager, "PrimaryConnection");
  const auto active = nm.all(primary, ".Connection.Active");
  // Only the first device of the primary connection is considered. If it had no usable name above,
  // the primary interface stays unset.
  if (auto devicesOfPrimary = active.find("Devices"); devicesOfPrimary != active.end())
    if (const auto* items = devicesOfPrimary->second.items(); items && !items->empty())
      if (const auto* first = items->front().text())
        if (auto name = interfaceOfDevice.find(*first); name != interfaceOfDevice.end()) result.primary = name->second;
  return result;
}

}  // namespace

// Methods other than these two pass through under NetworkManager's own name, such as link-local.
std::string LiveNetworkInterfaces::configMethodOf(std::string_view method) {
  if (method == "auto") return "DHCP";
  if (method == "manual") return "Manual";
  return std::string(method);
}

LiveNetworkInterfaces::Lease LiveNetworkInterfaces::lease(const std::map<std::string, std::string>& options) {
  Lease lease;
  if (auto server = options.find("dhcp_server_identifier"); server != options.end()) {
    in_addr address{};
    std::array<char, INET_ADDRSTRLEN> text{};
    // Converting to binary and back admits nothing but a well-formed IPv4 address; any other text
    // leaves the server unset.
    if (::inet_pton(AF_INET, server->second.c_str(), &address) == 1 &&
        ::inet_ntop(AF_INET, &address, text.data(), text.size()))
      lease.server = std::string(text.data());
  }
  auto time = options.find("dhcp_lease_time");
  // An endless lease has no end to report, so an expiry given along with it is ignored.
  const bool infinite = time != options.end() && time->second == settingsInfiniteLease;
  // The expiry is an absolute time in Unix seconds. The limit of 2^40 seconds, more than 34,000
  // years, shuts out absurd values, which leave the end unset just as unreadable ones do.
  if (auto expiry = options.find("expiry"); expiry != options.end() && !infinite)
    if (auto seconds = platform::parseNumber<std::uint64_t>(expiry->second); seconds && *seconds < (1ull << 40))
      lease.ends = core::ReferenceClock::fromUnixSeconds(static_cast<double>(*seconds));
  return lease;
}

LiveNetworkInterfaces::Resolver LiveNetworkInterfaces::parseResolvConf(std::string_view text) {
  Resolver resolver;
  platform::forEachLine(text, [&](std::string_view line) {
    // Cuts off a comment. Without one the search returns npos, and substr then keeps the whole
    // line.
    line = line.substr(0, line.find_first_of("#;"));
    const auto words = platform::splitWords(line);
    // A keyword without a value is ignored, so a bare "search" does not clear an earlier list.
    if (words.size() < 2) return;
    if (words[0] == "nameserver") {
      // Only addresses count; a name server is never a host name.
      std::array<unsigned char, sizeof(in6_addr)> bytes{};
      // inet_pton needs a terminated string, which a string_view does not promise. An IPv6 zone is
      // removed for the test but kept in the result: fe80::1%eth0 is checked as fe80::1 and stored
      // whole.
      const std::string value(words[1]);
      if (::inet_pton(AF_INET, value.c_str(), bytes.data()) == 1 ||
          ::inet_pton(AF_INET6, value.substr(0, value.find('%')).c_str(), bytes.data()) == 1)
        resolver.servers.push_back(value);
    } else if (words[0] == "search" || words[0] == "domain") {
      // Each such line replaces the one before, so "search a b" followed by "search c" leaves just
      // c, whereas name servers accumulate.
      resolver.searchDomains.assign(words.begin() + 1, words.end());
    }
  });
  return resolver;
}

// Asks NetworkManager first and, if it yields no device list, pieces together what the route table
// and resolver file can tell. The fallback never touches wifiRates.
LiveNetworkInterfaces::Services LiveNetworkInterfaces::services(std::map<std::string, std::uint64_t>* wifiRates) const {
  std::optional<platform::Bus> bus;
  // openBus_ may be unset; that and a bus that fails to open both lead to the fallback.
  if (openBus_)
    if (auto opened = openBus_()) bus.emplace(std::move(*opened));
  std::optional<Services> result;
  if (bus) result = servicesFromNetworkManager(*bus, wifiRates);
  if (!result) {
    if (settingsUnavailableOnce())
      core::logger("sampling", "network")
          ->info("NetworkManager unavailable; service settings from /proc/net/route and /etc/resolv.conf");
    result.emplace();
    // The fallback knows the default route alone, so at most the primary interface gets an entry,
    // with its router but no address method or lease.
    result->primary = platform::defaultRouteInterface(roots_);
    if (result->primary)
      if (auto table = platform::readTrimmedText(roots_.proc / "net" / "route", 1 << 20))
        if (auto router = LiveNetworkDetails::parseIPv4Gateway(*table, *result->primary))
          result->byInterface[*result->primary].router = router;
  }
  // The primary interface without servers of its own uses the resolver's,
  // which is what its lookups go through.
  if (!result->primary) return std::move(*result);
  auto own = result->byInterface.find(*result->primary);
  // Servers that NetworkManager named for the primary interface win, and the resolver file is then
  // not read.
  if (own != result->byInterface.end() && !own->second.dns.empty()) return std::move(*result);
  auto text = platform::readTrimmedText(roots_.etc / "resolv.conf", 1 << 16);
  if (!text) return std::move(*result);
  const auto resolver = parseResolvConf(*text);
  // Creates the entry if the primary interface has none yet. Its router, method and lease are kept
  // if it does, while servers and search domains are both overwritten from the file.
  Service& service = result->byInterface[*result->primary];
  service.dns = resolver.servers;
  service.searchDomains = resolver.searchDomains;
  return std::move(*result);
}

}  // namespace ombrelith::sampling
