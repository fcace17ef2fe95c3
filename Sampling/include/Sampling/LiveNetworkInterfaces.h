#pragma once

// The full inventory of the machine's network interfaces, read afresh on
// every call: the address list (getifaddrs) names the interfaces and gives
// their flags, MAC and addresses; sysfs their MTU, line rate, carrier,
// counters, radios and bridge ports; ethtool the negotiated speed and
// duplex; the hardware database a model name; and NetworkManager the
// settings of the service on each (router, DNS, search domains, how the
// address was configured, the DHCP server and lease) and which interface is
// primary. Without NetworkManager the default route and /etc/resolv.conf
// stand in for the primary interface alone. Nothing fails: a reading that
// cannot be taken leaves its fields empty.

#include <ifaddrs.h>
#include <sys/socket.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Network/NetworkInterface.h"
#include "Platform/Bus.h"
#include "Platform/InterfaceLinks.h"
#include "Platform/SystemRoots.h"

namespace ombrelith::sampling {

class LiveNetworkInterfaces final : public core::NetworkInterfacesSource {
 public:
  using BusOpener = std::function<std::expected<platform::Bus, platform::BusError>()>;
  using EthtoolQuery = std::function<std::optional<platform::EthtoolLink>(const std::string& interface)>;
  using ModelLookup = std::function<std::optional<std::string>(const std::string& modalias)>;

  // What the address list says of one interface.
  struct Part {
    std::uint32_t flags = 0;  // in the BSD flag vocabulary (see bsdFlags)
    std::optional<std::string> mac;
    std::vector<core::NetworkInterfaceInfo::Address> addresses;
    friend bool operator==(const Part&, const Part&) = default;
  };

  // The settings of the service on one interface.
  struct Service {
    std::optional<std::string> router;
    std::vector<std::string> dns;
    std::vector<std::string> searchDomains;
    std::optional<std::string> configMethod;  // "DHCP", "Manual", or NetworkManager's own word
    std::optional<std::string> dhcpServer;
    std::optional<core::Date> leaseEnds;
    friend bool operator==(const Service&, const Service&) = default;
  };
  struct Services {
    std::map<std::string, Service> byInterface;
    std::optional<std::string> primary;
    friend bool operator==(const Services&, const Services&) = default;
  };

  // The media query's answer.
  struct Media {
    std::optional<std::string> name;
    std::optional<bool> active;
    std::optional<bool> fullDuplex;  // true or unknown, never false
    friend bool operator==(const Media&, const Media&) = default;
  };

  explicit LiveNetworkInterfaces(BusOpener openBus = platform::Bus::system, platform::SystemRoots roots = {},
                                 EthtoolQuery ethtool = platform::readEthtoolLink,
                                 ModelLookup model = platform::hardwareModelName)
      : openBus_(std::move(openBus)),
        roots_(std::move(roots)),
        ethtool_(std::move(ethtool)),
        model_(std::move(model)) {}

  // In display order.
  std::vector<core::NetworkInterfaceInfo> interfaces() override;
  // The same over an address list of the caller's (a test's).
  std::vector<core::NetworkInterfaceInfo> interfaces(const ifaddrs* list);

  // ---- The address list ------------------------------------------------------

  static std::map<std::string, Part> parts(const ifaddrs* list);
  // Numeric text of an IPv4 or IPv6 address without its scope ("fe80::1%eth0"
  // gives "fe80::1"); none for other families.
  static std::optional<std::string> addressString(const sockaddr* address);
  // Set bits of an IPv4 or IPv6 netmask; 0 for other families.
  static std::int64_t prefixLength(const sockaddr* netmask);
  // A six-byte link-layer address as "aa:bb:cc:dd:ee:ff"; none for any other
  // length, and for the all-zero address of interfaces without hardware.
  static std::optional<std::string> macAddress(const sockaddr* address);
  // Linux's interface flags in the BSD vocabulary the records use (Linux's
  // multicast bit moves; its trailers, master and slave bits mean something
  // else there and are dropped).
  static std::uint32_t bsdFlags(std::uint32_t linuxFlags);

  // ---- The interface's kind, media and status --------------------------------

  // Linux's interface-name prefixes.
  static const core::NetworkInterfaceInfo::NamePrefixes& linuxPrefixes();
  // The media name of an Ethernet line rate ("1000baseT"); none for others.
  static std::optional<std::string> mediaName(std::uint64_t speedMbps);
  Media media(const std::string& name, const std::optional<platform::InterfaceLink>& link) const;
  core::NetworkInterfaceInfo info(const std::string& name, const Part& part,
                                  const std::optional<platform::InterfaceLink>& link, const Services& services,
                                  const std::map<std::string, std::uint64_t>& wifiRates) const;

  // ---- Service settings --------------------------------------------------------

  // From NetworkManager; without it, the primary interface of the default
  // route with its gateway and /etc/resolv.conf's servers and domains.
  // `wifiRates` receives the Wi-Fi devices' bit rates (bit/s) NetworkManager reports.
  Services services(std::map<std::string, std::uint64_t>* wifiRates = nullptr) const;

  // /etc/resolv.conf: its name servers in order and its search domains (the
  // last "search" or "domain" line counts, as for the resolver).
  struct Resolver {
    std::vector<std::string> servers;
    std::vector<std::string> searchDomains;
    friend bool operator==(const Resolver&, const Resolver&) = default;
  };
  static Resolver parseResolvConf(std::string_view text);

  // The DHCP server and lease end from a DHCP configuration's options as
  // NetworkManager gives them (texts by option name): "dhcp_server_identifier"
  // when it is an IPv4 address; "expiry" (Unix seconds) unless the lease
  // time is infinite (4294967295).
  struct Lease {
    std::optional<std::string> server;
    std::optional<core::Date> ends;
    friend bool operator==(const Lease&, const Lease&) = default;
  };
  static Lease lease(const std::map<std::string, std::string>& options);

  // NetworkManager's ipv4.method as the method names the records know.
  static std::string configMethodOf(std::string_view method);

 private:
  BusOpener openBus_;
  platform::SystemRoots roots_;
  EthtoolQuery ethtool_;
  ModelLookup model_;
};

}  // namespace ombrelith::sampling
