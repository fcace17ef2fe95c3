/*
 * Checks the description of the current network connection in two stages: the static parsers on
 * literal kernel tables, then whole readers with their outside sources replaced. A reader takes a
 * bus opener, a set of system roots and an address lookup, and the tests supply fakes for each.
 * With no bus, the route table and wireless files under the roots decide the result. With a
 * private bus, FakeDetailsNM plays NetworkManager and the files still supply the signal level, so
 * the fake service must be ready before the reader asks.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <systemd/sd-bus.h>

#include <map>
#include <string>
#include <string_view>

#include "Sampling/LiveNetworkDetails.h"
#include "Testing/FakeBusService.h"
#include "Testing/Fixtures.h"
#include "Testing/PrivateBus.h"

namespace ombrelith::sampling {
namespace live_network_details_tests {

using Band = core::NetworkDetails::Band;
using ombrelith::testing::fixtures;

platform::SystemRoots detailsRoots(const char* name) {
  return platform::SystemRoots::under(fixtures / "network-details" / name);
}

// The returned lookup holds its own copy of the table, so it outlives the argument. Keying on
// interface and family lets a test give an interface an IPv6 address and no IPv4 one.
LiveNetworkDetails::AddressLookup addressesOf(std::map<std::pair<std::string, int>, std::string> table) {
  return [table](const std::string& interface, int family) -> std::optional<std::string> {
    auto found = table.find({interface, family});
    if (found == table.end()) return std::nullopt;
    return found->second;
  };
}

// Opening fails with the kind `absent`, which sends the reader down its path without
// NetworkManager.
LiveNetworkDetails::BusOpener noBus() {
  return [] {
    return std::expected<platform::Bus, platform::BusError>(std::unexpect,
                                                            platform::BusError{platform::BusError::Kind::absent});
  };
}

TEST(LiveNetworkDetails, WirelessLevelsAndJoinedInterface) {
  // After the colon come status, link quality, signal level and noise. On wlan1 the level is 0 and
  // the noise -256, and the parser gives 0 for both, so 0 stands for no figure.
  const std::string_view table =
      "Inter-| sta-|   Quality        |   Discarded packets               | Missed | WE\n"
      " face | tus | link level noise |  nwid  crypt   frag  retry   misc | beacon | 22\n"
      "wlan1: 0000    0.    0.  -256        0      0      0      0      0        0\n"
      "wlp2s0: 0000   58.  -52.  -95.        0      0      0      0     28        0\n"
      "wlan9: 0000   58.  junk  -95.\n";
  EXPECT_EQ(LiveNetworkDetails::parseWirelessLevels(table, "wlp2s0"), (LiveNetworkDetails::WirelessLevels{-52, -95}));
  EXPECT_EQ(LiveNetworkDetails::parseWirelessLevels(table, "wlan1"), (LiveNetworkDetails::WirelessLevels{0, 0}));
  EXPECT_FALSE(LiveNetworkDetails::parseWirelessLevels(table, "wlan9")) << "a malformed line gives nothing";
  // This word begins the second header line but has no colon after it, so it must not pass for an
  // interface.
  EXPECT_FALSE(LiveNetworkDetails::parseWirelessLevels(table, "face"));
  EXPECT_FALSE(LiveNetworkDetails::parseWirelessLevels("", "wlp2s0"));
  EXPECT_EQ(LiveNetworkDetails::joinedWirelessInterface(table), "wlp2s0") << "wlan1 hears nothing: not joined";
}

TEST(LiveNetworkDetails, AnInterfaceListedTwiceIsReadFromItsFirstLineAlike) {
  const std::string silent = "wlan0: 0000    0.    0.  -256        0      0      0      0      0        0\n";
  const std::string hearing = "wlan0: 0000   58.  -52.  -95.        0      0      0      0     28        0\n";
  const std::string malformed = "wlan0: 0000   58.  junk\n";
  struct Case {
    std::string table;
    std::optional<std::string> joined;
    std::optional<LiveNetworkDetails::WirelessLevels> levels;
  };
  // The first line decides even when a later one is better: with silent first nothing is joined
  // and the levels are 0 and 0, and with malformed first there are no levels, although the second
  // line reads -52 and -95.
  const Case cases[] = {
      {silent + hearing, std::nullopt, LiveNetworkDetails::WirelessLevels{0, 0}},
      {hearing + silent, "wlan0", LiveNetworkDetails::WirelessLevels{-52, -95}},
      {malformed + hearing, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    const auto joined = LiveNetworkDetails::joinedWirelessInterface(c.table);
    EXPECT_EQ(joined, c.joined);
    EXPECT_EQ(LiveNetworkDetails::parseWirelessLevels(c.table, "wlan0"), c.levels);
    // Whatever is joined has a signal of its own.
    if (joined) {
      const auto levels = LiveNetworkDetails::parseWirelessLevels(c.table, *joined);
      ASSERT_TRUE(levels);
      EXPECT_NE(levels->signal, 0);
    }
  }
}

TEST(LiveNetworkDetails, GatewayOfTheInterfacesDefaultRoute) {
  // Addresses are hexadecimal with the bytes reversed: FE01A8C0 holds C0 A8 01 FE back to front,
  // which is 192.168.1.254. It has metric 100 and beats 0101A8C0 at 600. The third eth0 route
  // shares metric 100, but its destination is not 0, so it is no default route.
  const std::string_view table =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
      "eth0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
      "eth0\t00000000\tFE01A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
      "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
      "wg0\t00000000\t00000000\t0001\t0\t0\t50\t00000000\t0\t0\t0\n"
      "eth1\t00000000\tZZZZ\t0003\t0\t0\t1\t00000000\n";
  EXPECT_EQ(LiveNetworkDetails::parseIPv4Gateway(table, "eth0"), "192.168.1.254") << "lowest metric wins";
  EXPECT_FALSE(LiveNetworkDetails::parseIPv4Gateway(table, "wg0")) << "a route without a gateway";
  EXPECT_FALSE(LiveNetworkDetails::parseIPv4Gateway(table, "eth1")) << "malformed";
}

TEST(LiveNetworkDetails, ChannelsAndBands) {
  struct Case {
    std::uint32_t mhz;
    LiveNetworkDetails::Channel expected;
  };
  // Channels count in steps of 5 MHz from a base for each band: (2412 - 2407) / 5 = 1, (5180 -
  // 5000) / 5 = 36 and (5955 - 5950) / 5 = 1. The exceptions are 2484, which is channel 14, and
  // 5935, which is channel 2 of the 6 GHz band. 2413 falls between two steps and gives an empty
  // channel, as do 0 and 60480 outside the bands.
  for (const auto& c : {Case{2412, {1, Band::ghz2}}, Case{2484, {14, Band::ghz2}}, Case{5180, {36, Band::ghz5}},
                        Case{5825, {165, Band::ghz5}}, Case{5955, {1, Band::ghz6}}, Case{5935, {2, Band::ghz6}},
                        Case{6115, {33, Band::ghz6}}, Case{0, {}}, Case{60480, {}}, Case{2413, {}}})
    EXPECT_EQ(LiveNetworkDetails::channelOf(c.mhz), c.expected) << c.mhz;
  for (const char* vpn : {"utun3", "tun0", "tap1", "ppp0", "ipsec0", "wg0"})
    EXPECT_TRUE(LiveNetworkDetails::isVPN(vpn));
  for (const char* other : {"wlp2s0", "eth0", "enp3s0", "lo"}) EXPECT_FALSE(LiveNetworkDetails::isVPN(other));
}

// Without NetworkManager: the default route names the interface and router;
// the radio's levels come from the kernel, with no rate or channel.
TEST(LiveNetworkDetails, FallsBackToTheRouteTableWithoutNetworkManager) {
  // The only IPv4 address belongs to enp3s0, so the test would also catch an address taken from
  // the wrong interface.
  LiveNetworkDetails reader(noBus(), detailsRoots("wifi"),
                            addressesOf({{{"wlp2s0", AF_INET6}, "2001:db8::5"}, {{"enp3s0", AF_INET}, "10.0.0.2"}}));
  auto details = reader.details();
  ASSERT_TRUE(details);
  EXPECT_EQ(details->interface, "wlp2s0");
  EXPECT_EQ(details->name, "wlp2s0");
  EXPECT_EQ(details->localAddress, "2001:db8::5") << "IPv6 when there is no IPv4 address";
  EXPECT_EQ(details->router, "192.168.1.1");
  ASSERT_TRUE(details->wifi);
  EXPECT_EQ(details->wifi->rssi, -52);
  EXPECT_EQ(details->wifi->noise, 0);
  EXPECT_EQ(details->wifi->transmitRate, 0);
  EXPECT_FALSE(details->wifi->channel);

  LiveNetworkDetails nothing(noBus(), detailsRoots("absent"), addressesOf({}));
  EXPECT_FALSE(nothing.details());
}

// The default route leads into wg0, while the signal levels come from the joined radio, a
// different interface. The label becomes VPN but `interface` keeps the real name, and the router
// stays empty.
TEST(LiveNetworkDetails, ATunnelIsCalledVPNAndCarriesTheJoinedWiFi) {
  LiveNetworkDetails reader(noBus(), detailsRoots("vpn"), addressesOf({{{"wg0", AF_INET}, "10.8.0.3"}}));
  auto details = reader.details();
  ASSERT_TRUE(details);
  EXPECT_EQ(details->interface, "wg0");
  EXPECT_EQ(details->name, "VPN");
  EXPECT_EQ(details->localAddress, "10.8.0.3");
  EXPECT_FALSE(details->router);
  ASSERT_TRUE(details->wifi);
  EXPECT_EQ(details->wifi->rssi, -49);
  EXPECT_EQ(details->wifi->noise, -92);
}

// ---- NetworkManager over a private bus ------------------------------------------------

// The objects the reader asks: the manager, the primary connection, its IP
// configurations and its Wi-Fi device with the access point it joined.
struct FakeDetailsNM {
  // The object getter reads this on each request. A test sets it to "/", the D-Bus path
  // NetworkManager uses for no object, to act as if nothing were connected.
  std::string primary = "/org/freedesktop/NetworkManager/ActiveConnection/1";

  static int text(sd_bus*, const char* path, const char*, const char* property, sd_bus_message* reply, void*,
                  sd_bus_error*) {
    // Apart from Gateway, each property registered with this getter needs an entry here, because
    // `at` throws for a missing name.
    static const std::map<std::string, std::string> values = {
        {"Interface", "wlp2s0"}, {"IpInterface", "wlp2s0"}, {"Product", "Wi-Fi 6 AX201"}};
    std::string_view name = property;
    // One getter serves both IP configurations and tells them apart by object path. The IPv4 one
    // answers with an empty string, which forces the reader on to the IPv6 gateway.
    if (name == "Gateway")
      return sd_bus_message_append(reply, "s",
                                   std::string_view(path).find("IP4") != std::string_view::npos ? "" : "fe80::1");
    return sd_bus_message_append(reply, "s", values.at(property).c_str());
  }
  static int number(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void*,
                    sd_bus_error*) {
    std::string_view name = property;
    // NetworkManager's device type 2 is Wi-Fi and its Bitrate is in kbit/s, so 866700 means 866.7
    // Mbit/s. The remaining case is the access point's Frequency, 5180 MHz.
    std::uint32_t value = name == "DeviceType" ? 2 : name == "Bitrate" ? 866700 : 5180;
    return sd_bus_message_append(reply, "u", value);
  }
  // `self` is the pointer that serve() registers with the tables; the zero offset in each property
  // entry hands it over unchanged.
  static int object(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void* self,
                    sd_bus_error*) {
    std::string_view name = property;
    if (name == "PrimaryConnection")
      return sd_bus_message_append(reply, "o", static_cast<FakeDetailsNM*>(self)->primary.c_str());
    if (name == "Ip4Config") return sd_bus_message_append(reply, "o", "/org/freedesktop/NetworkManager/IP4Config/1");
    if (name == "Ip6Config") return sd_bus_message_append(reply, "o", "/org/freedesktop/NetworkManager/IP6Config/1");
    return sd_bus_message_append(reply, "o", "/org/freedesktop/NetworkManager/AccessPoint/5");
  }
  static int devices(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "ao", 1, "/org/freedesktop/NetworkManager/Devices/2");
  }

  // sd-bus keeps pointers to the tables and to this object instead of copying them. The tables are
  // therefore static, and the object has to outlive the service that answers on the bus.
  void serve(sd_bus* bus) {
    static const sd_bus_vtable manager[] = {SD_BUS_VTABLE_START(0),
                                            SD_BUS_PROPERTY("PrimaryConnection", "o", object, 0, 0), SD_BUS_VTABLE_END};
    static const sd_bus_vtable active[] = {SD_BUS_VTABLE_START(0), SD_BUS_PROPERTY("Devices", "ao", devices, 0, 0),
                                           SD_BUS_PROPERTY("Ip4Config", "o", object, 0, 0),
                                           SD_BUS_PROPERTY("Ip6Config", "o", object, 0, 0), SD_BUS_VTABLE_END};
    static const sd_bus_vtable config[] = {SD_BUS_VTABLE_START(0), SD_BUS_PROPERTY("Gateway", "s", text, 0, 0),
                                           SD_BUS_VTABLE_END};
    static const sd_bus_vtable device[] = {SD_BUS_VTABLE_START(0),
                                           SD_BUS_PROPERTY("DeviceType", "u", number, 0, 0),
                                           SD_BUS_PROPERTY("Interface", "s", text, 0, 0),
                                           SD_BUS_PROPERTY("IpInterface", "s", text, 0, 0),
                                           SD_BUS_PROPERTY("Product", "s", text, 0, 0),
                                           SD_BUS_VTABLE_END};
    static const sd_bus_vtable wireless[] = {SD_BUS_VTABLE_START(0), SD_BUS_PROPERTY("Bitrate", "u", number, 0, 0),
                                             SD_BUS_PROPERTY("ActiveAccessPoint", "o", object, 0, 0),
                                             SD_BUS_VTABLE_END};
    static const sd_bus_vtable point[] = {SD_BUS_VTABLE_START(0), SD_BUS_PROPERTY("Frequency", "u", number, 0, 0),
                                          SD_BUS_VTABLE_END};
    const std::string nm = "org.freedesktop.NetworkManager";
    sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/NetworkManager", nm.c_str(), manager, this);
    sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/NetworkManager/ActiveConnection/1",
                             (nm + ".Connection.Active").c_str(), active, this);
    sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/NetworkManager/IP4Config/1", (nm + ".IP4Config").c_str(),
                             config, this);
    sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/NetworkManager/IP6Config/1", (nm + ".IP6Config").c_str(),
                             config, this);
    sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/NetworkManager/Devices/2", (nm + ".Device").c_str(),
                             device, this);
    // The Wi-Fi device answers on two interfaces at the same path, so its general and its radio
    // properties are registered separately.
    sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/NetworkManager/Devices/2",
                             (nm + ".Device.Wireless").c_str(), wireless, this);
    sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/NetworkManager/AccessPoint/5",
                             (nm + ".AccessPoint").c_str(), point, this);
  }
};

TEST(LiveNetworkDetailsBus, ReadsThePrimaryConnectionFromNetworkManager) {
  if (!ombrelith::testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  ombrelith::testing::PrivateBus bus;
  ASSERT_TRUE(bus.isUp());
  FakeDetailsNM fake;
  // `fake` is declared before the service and so is destroyed after it, which keeps the registered
  // pointer valid.
  ombrelith::testing::FakeBusService service(bus.address(), "org.freedesktop.NetworkManager",
                                             [&](sd_bus* b) { fake.serve(b); });
  // A reader that asks too early could find no NetworkManager on the bus and take the other path.
  ASSERT_TRUE(service.isReady());

  const auto address = bus.address();
  LiveNetworkDetails reader([address] { return platform::Bus::at(address); }, detailsRoots("wifi"),
                            addressesOf({{{"wlp2s0", AF_INET}, "192.168.1.20"}}));
  auto details = reader.details();
  ASSERT_TRUE(details);
  EXPECT_EQ(details->interface, "wlp2s0");
  EXPECT_EQ(details->name, "Wi-Fi 6 AX201");
  EXPECT_EQ(details->localAddress, "192.168.1.20");
  EXPECT_EQ(details->router, "fe80::1") << "the IPv6 gateway when the IPv4 one is empty";
  ASSERT_TRUE(details->wifi);
  // The fake has no signal property, so this level comes from the wireless file under the roots.
  EXPECT_EQ(details->wifi->rssi, -52);
  EXPECT_DOUBLE_EQ(details->wifi->transmitRate, 866.7);
  EXPECT_EQ(details->wifi->channel, 36);
  EXPECT_EQ(details->wifi->band, Band::ghz5);
}

TEST(LiveNetworkDetailsBus, NoPrimaryConnectionMeansNoDetails) {
  if (!ombrelith::testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  ombrelith::testing::PrivateBus bus;
  ASSERT_TRUE(bus.isUp());
  FakeDetailsNM fake;
  fake.primary = "/";
  ombrelith::testing::FakeBusService service(bus.address(), "org.freedesktop.NetworkManager",
                                             [&](sd_bus* b) { fake.serve(b); });
  ASSERT_TRUE(service.isReady());
  const auto address = bus.address();
  // The route table would name an interface; NetworkManager's word wins.
  LiveNetworkDetails reader([address] { return platform::Bus::at(address); }, detailsRoots("wifi"), addressesOf({}));
  EXPECT_FALSE(reader.details());
}

TEST(LiveNetworkDetailsLive, AnswersOnThisMachine) {
  LiveNetworkDetails reader;
  auto details = reader.details();
  if (!details) GTEST_SKIP() << "no primary connection here";
  EXPECT_FALSE(details->interface.empty());
  EXPECT_FALSE(details->name.empty());
}

}  // namespace live_network_details_tests
}  // namespace ombrelith::sampling
