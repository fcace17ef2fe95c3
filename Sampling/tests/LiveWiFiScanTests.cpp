/*
 * Tests a Wi-Fi scan from its two sources: the kernel's wireless state, handed in as a function,
 * and NetworkManager, played by FakeWifiNM on a private bus. The kernel's joined network answers
 * by itself; with nothing joined there, the scan goes on to the bus, while the allowed channels
 * still come from the kernel. Frequencies from either source become channels through the same
 * rules, and networks of no known band drop out. The clock, the file roots and the wait are passed
 * in too, so results can be compared whole. The last test runs a real scan and checks how long it
 * takes.
 */
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <iostream>
#include <map>
#include <set>
#include <string>

#include "Sampling/LiveWiFiScan.h"
#include "Testing/FakeBusService.h"
#include "Testing/Fixtures.h"
#include "Testing/PrivateBus.h"

namespace ombrelith::sampling {
namespace live_wifi_scan_tests {

using Band = core::NetworkDetails::Band;
using Channel = core::WiFiChannelInfo;

TEST(LiveWiFiScan, PercentsAndFrequenciesBecomeSignalsAndChannels) {
  // 70 and 100 fit percent minus 120. 5 would give -115 and is held at -90; 255, the most a byte
  // can carry, would give 135 and is held at -20.
  EXPECT_EQ(LiveWiFiScan::signalFromPercent(70), -50);
  EXPECT_EQ(LiveWiFiScan::signalFromPercent(100), -20);
  EXPECT_EQ(LiveWiFiScan::signalFromPercent(5), -90) << "below NetworkManager's floor";
  EXPECT_EQ(LiveWiFiScan::signalFromPercent(255), -20);
  // Channels are 5 MHz apart from each band's base: (5180 - 5000) / 5 = 36, (2437 - 2407) / 5 = 6
  // and (5955 - 5950) / 5 = 1. Channel 1 exists in two bands, so the band is part of the identity.
  EXPECT_EQ(LiveWiFiScan::channelOf(5180, 80), (Channel{36, Band::ghz5, 80}));
  EXPECT_EQ(LiveWiFiScan::channelOf(2437, 0), (Channel{6, Band::ghz2, 20})) << "no width reported reads 20";
  EXPECT_EQ(LiveWiFiScan::channelOf(5955, 320), (Channel{1, Band::ghz6, 20})) << "a width outside the table reads 20";
  EXPECT_FALSE(LiveWiFiScan::channelOf(60480, 20)) << "no band";
  // The frequency is signed, so a negative one must be refused rather than wrapped into a large
  // number.
  EXPECT_FALSE(LiveWiFiScan::channelOf(-5, 20));
}

// A stand-in NetworkManager with a wired and a Wi-Fi device and four access
// points; the Wi-Fi device may be joined or not.
struct FakeWifiNM {
  // Decides what ActiveAccessPoint answers. It is a plain bool, so set it between scans, not
  // during one.
  bool joined = true;
  // Atomic because the bus handler raises it while the test reads it. One request takes it from
  // 1000 to 1005, which a client can see as a finished scan.
  std::atomic<std::int64_t> lastScan{1000};

  // What one access point object answers: MHz, MHz and percent. The integer widths match the D-Bus
  // types u, u and y they are appended as.
  struct Point {
    std::uint32_t frequency, bandwidth;
    std::uint8_t strength;
  };
  static const std::map<std::string, Point>& points() {
    // Keyed by object path, which is how pointProperty finds its row. Between them the rows cover
    // a full 5 GHz entry, a width of 0, a frequency without a band and a wide 6 GHz channel.
    static const std::map<std::string, Point> table = {
        {"/ap/1", {5180, 80, 70}}, {"/ap/2", {2437, 0, 50}}, {"/ap/3", {60480, 20, 90}}, {"/ap/4", {5955, 160, 100}}};
    return table;
  }

  static int getDevices(sd_bus_message* call, void*, sd_bus_error*) {
    // For an array, sd-bus takes the element count first and then that many arguments; a count
    // that differs from the paths listed would read past them or drop some.
    return sd_bus_reply_method_return(call, "ao", 2, "/dev/1", "/dev/2");
  }
  static int allPoints(sd_bus_message* call, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(call, "ao", 4, "/ap/1", "/ap/2", "/ap/3", "/ap/4");
  }
  static int requestScan(sd_bus_message* call, void* self, sd_bus_error*) {
    // Raised before the reply goes out, so a client that has its answer already reads the new
    // LastScan and need not wait for a real radio.
    static_cast<FakeWifiNM*>(self)->lastScan += 5;
    return sd_bus_reply_method_return(call, "");
  }
  static int deviceProperty(sd_bus*, const char* path, const char*, const char* name, sd_bus_message* reply, void*,
                            sd_bus_error*) {
    // One handler serves both properties, so it must tell them apart by name and append the type
    // the vtable declares, u here and s below. Only /dev/2 answers as Wi-Fi.
    if (std::string_view(name) == "DeviceType")
      return sd_bus_message_append(reply, "u", std::string_view(path) == "/dev/2" ? 2u : 1u);
    return sd_bus_message_append(reply, "s", std::string_view(path) == "/dev/2" ? "wlp2s0" : "enp3s0");
  }
  static int wirelessProperty(sd_bus*, const char*, const char*, const char* name, sd_bus_message* reply, void* self,
                              sd_bus_error*) {
    auto* fake = static_cast<FakeWifiNM*>(self);
    if (std::string_view(name) == "LastScan") return sd_bus_message_append(reply, "x", fake->lastScan.load());
    // An object path cannot be empty in D-Bus; NetworkManager uses "/" for no access point.
    return sd_bus_message_append(reply, "o", fake->joined ? "/ap/1" : "/");
  }
  static int pointProperty(sd_bus*, const char* path, const char*, const char* name, sd_bus_message* reply, void*,
                           sd_bus_error*) {
    // at() throws on an unknown path, but serve() registers this handler for the table's own keys
    // alone.
    const auto& point = points().at(path);
    const std::string_view property = name;
    if (property == "Strength") return sd_bus_message_append(reply, "y", point.strength);
    return sd_bus_message_append(reply, "u", property == "Frequency" ? point.frequency : point.bandwidth);
  }

  // Registers the objects on the service's connection. sd-bus keeps pointers to the vtables, hence
  // static, and hands `this` to the handlers as user data, so this object must outlive the
  // service.
  void serve(sd_bus* bus) {
    static const sd_bus_vtable manager[] = {SD_BUS_VTABLE_START(0),
                                            SD_BUS_METHOD("GetDevices", "", "ao", getDevices, 0), SD_BUS_VTABLE_END};
    static const sd_bus_vtable device[] = {SD_BUS_VTABLE_START(0),
                                           SD_BUS_PROPERTY("DeviceType", "u", deviceProperty, 0, 0),
                                           SD_BUS_PROPERTY("Interface", "s", deviceProperty, 0, 0), SD_BUS_VTABLE_END};
    static const sd_bus_vtable wireless[] = {SD_BUS_VTABLE_START(0),
                                             SD_BUS_PROPERTY("ActiveAccessPoint", "o", wirelessProperty, 0, 0),
                                             SD_BUS_PROPERTY("LastScan", "x", wirelessProperty, 0, 0),
                                             SD_BUS_METHOD("GetAllAccessPoints", "", "ao", allPoints, 0),
                                             SD_BUS_METHOD("RequestScan", "a{sv}", "", requestScan, 0),
                                             SD_BUS_VTABLE_END};
    static const sd_bus_vtable point[] = {SD_BUS_VTABLE_START(0),
                                          SD_BUS_PROPERTY("Frequency", "u", pointProperty, 0, 0),
                                          SD_BUS_PROPERTY("Strength", "y", pointProperty, 0, 0),
                                          SD_BUS_PROPERTY("Bandwidth", "u", pointProperty, 0, 0), SD_BUS_VTABLE_END};
    const std::string nm = "org.freedesktop.NetworkManager";
    sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/NetworkManager", nm.c_str(), manager, this);
    for (const char* path : {"/dev/1", "/dev/2"})
      sd_bus_add_object_vtable(bus, nullptr, path, (nm + ".Device").c_str(), device, this);
    // The wired device lacks the Wireless interface, so a scanner has to pick the device by its
    // type before asking for access points.
    sd_bus_add_object_vtable(bus, nullptr, "/dev/2", (nm + ".Device.Wireless").c_str(), wireless, this);
    for (const auto& [path, values] : points())
      sd_bus_add_object_vtable(bus, nullptr, path.c_str(), (nm + ".AccessPoint").c_str(), point, this);
  }
};

TEST(LiveWiFiScanBus, ScansThroughNetworkManager) {
  if (!ombrelith::testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  ombrelith::testing::PrivateBus bus;
  ASSERT_TRUE(bus.isUp());
  // Declared before the service, so it is destroyed after it and the handlers never see a dead
  // object.
  FakeWifiNM fake;
  ombrelith::testing::FakeBusService service(bus.address(), "org.freedesktop.NetworkManager",
                                             [&](sd_bus* b) { fake.serve(b); });
  ASSERT_TRUE(service.isReady());
  const auto address = bus.address();
  const auto at = core::dateFromReference(800'000'000);
  // The kernel has the Wi-Fi device but has joined nothing: NetworkManager
  // answers, and the hardware's channels still come from the kernel.
  platform::WirelessState idle;
  // The two empty fields are the frequency and width, set only when joined. The name matches the
  // one /dev/2 gives.
  idle.interface = platform::WirelessInterface{3, "wlp2s0", 0, 2, std::nullopt, std::nullopt};
  idle.allowedFrequenciesMHz = {2412, 5180, 5200};
  LiveWiFiScan scanner([address] { return platform::Bus::at(address); },
                       platform::SystemRoots::under(ombrelith::testing::fixtures / "wifi-scan"), [at] { return at; },
                       std::chrono::milliseconds(2000), [idle] { return idle; });

  const auto reading = scanner.scan();
  ASSERT_TRUE(reading.scan());
  const auto& scan = *reading.scan();
  EXPECT_EQ(scan.at, at);
  EXPECT_EQ(scan.own, (Channel{36, Band::ghz5, 80}));
  // /ap/1's strength of 70 would give -50, so -52 shows that the figure in the fixture tree wins
  // over NetworkManager's percent.
  EXPECT_EQ(scan.ownRSSI, -52) << "the kernel's figure for the joined network";
  // Strengths 70, 50 and 100 become -50, -70 and -20, and /ap/2's width of 0 becomes 20.
  const std::vector<core::NearbyNetwork> heard = {
      {{36, Band::ghz5, 80}, -50}, {{6, Band::ghz2, 20}, -70}, {{1, Band::ghz6, 160}, -20}};
  EXPECT_EQ(scan.heard, heard) << "the access point without a band is left out";
  EXPECT_EQ(scan.allowed, (std::set<Channel>{{1, Band::ghz2, 20}, {36, Band::ghz5, 20}, {40, Band::ghz5, 20}}));
  EXPECT_GT(fake.lastScan.load(), 1000) << "a fresh scan was asked for";

  // The same scanner must notice the change. The access points are still listed, but without an
  // active one the answer is not joined, not a scan.
  fake.joined = false;
  EXPECT_EQ(scanner.scan(), core::WiFiScanReading::notJoined());
}

// A bus that cannot be reached. Where a test passes it, a scan that succeeds can have come from
// the kernel alone.
std::expected<platform::Bus, platform::BusError> noWifiBus() {
  return std::unexpected(platform::BusError{platform::BusError::Kind::absent});
}

TEST(LiveWiFiScan, WithoutNetworkManagerNotJoined) {
  // Either kernel error, together with the missing bus, must end as not joined and not as a failed
  // scan.
  for (const auto error : {platform::WirelessError::unavailable, platform::WirelessError::failed}) {
    LiveWiFiScan scanner(noWifiBus, {}, {}, LiveWiFiScan::scanWait, [error] { return std::unexpected(error); });
    EXPECT_EQ(scanner.scan(), core::WiFiScanReading::notJoined());
  }
}

// The kernel has joined a 5 GHz network: NetworkManager is never asked.
TEST(LiveWiFiScan, TheKernelsJoinedNetworkAndCachedResults) {
  platform::WirelessState state;
  state.interface = platform::WirelessInterface{3, "wlp2s0", 0, 2, 5180, 80};
  // The result differs from the interface and the station on purpose, in width (40 against 80) and
  // signal (-55 against -49), so the expected values show which source won.
  const platform::WirelessBss joined{{2, 0, 0, 0, 0, 1}, 5180, -55, 40, true};
  state.joined = joined;
  state.joinedSignalDbm = -49;
  state.heard = {joined,
                 {{2, 0, 0, 0, 0, 2}, 2437, -71, 20, false},
                 {{2, 0, 0, 0, 0, 3}, 5500, std::nullopt, 20, false},  // no signal: left out
                 {{2, 0, 0, 0, 0, 4}, 60480, -40, 20, false}};         // no known band: left out
  // 2484 is channel 14, which lies off the 5 MHz grid and needs its own case; 60480 has no channel
  // and drops out of the allowed set.
  state.allowedFrequenciesMHz = {2412, 2484, 5180, 60480};
  const auto at = core::dateFromReference(900'000'000);
  int kernelAsked = 0;
  LiveWiFiScan scanner(
      noWifiBus, {}, [at] { return at; }, LiveWiFiScan::scanWait,
      [&] {
        ++kernelAsked;
        return state;
      });
  const auto reading = scanner.scan();
  ASSERT_TRUE(reading.scan());
  core::WiFiScan expected;
  expected.at = at;
  expected.own = {36, Band::ghz5, 80};  // the interface's width, not the announced 40
  expected.ownRSSI = -49;               // the station's figure over the scan result's
  expected.heard = {{{36, Band::ghz5, 40}, -55}, {{6, Band::ghz2, 20}, -71}};
  expected.allowed = {{1, Band::ghz2, 20}, {14, Band::ghz2, 20}, {36, Band::ghz5, 20}};
  EXPECT_EQ(*reading.scan(), expected);
  // One reading serves the own network, the heard list and the allowed channels, so they describe
  // the same moment.
  EXPECT_EQ(kernelAsked, 1);

  // Without the interface's channel or a station figure, the scan result's own.
  state.interface->frequencyMHz.reset();
  state.joinedSignalDbm.reset();
  auto fromResult = LiveWiFiScan::scanFromKernel(state);
  ASSERT_TRUE(fromResult);
  // The interface still says 80 wide, but its width counts only together with its frequency, so
  // the result's 40 is used.
  EXPECT_EQ(fromResult->own, (Channel{36, Band::ghz5, 40}));
  EXPECT_EQ(fromResult->ownRSSI, -55);
  // Neither has a signal: the fallback, then the floor.
  state.joined->signalDbm.reset();
  // The copy in state.heard still has -55. The expected -63 shows that the list is not searched
  // for the joined network's signal.
  EXPECT_EQ(LiveWiFiScan::scanFromKernel(state, [] { return std::optional(-63); })->ownRSSI, -63);
  EXPECT_EQ(LiveWiFiScan::scanFromKernel(state)->ownRSSI, -90);
  // Joined on a frequency of no known band, or not joined: the kernel has no scan.
  state.joined->frequencyMHz = 60480;
  // Other networks are still in the heard list, yet without a channel of its own the kernel's
  // state gives no scan at all.
  EXPECT_FALSE(LiveWiFiScan::scanFromKernel(state));
  state.joined.reset();
  EXPECT_FALSE(LiveWiFiScan::scanFromKernel(state));
}

TEST(LiveWiFiScanLive, AnswersOnThisMachine) {
  // A steady clock, so setting the system time during the scan cannot distort the duration.
  const auto start = std::chrono::steady_clock::now();
  const auto reading = LiveWiFiScan().scan();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << "Wi-Fi scan: "
            << (reading.scan()                                  ? "scanned"
                : reading == core::WiFiScanReading::notJoined() ? "not joined"
                                                                : "failed")
            << ", " << took << " s\n";
  // Any outcome passes, since the machine may have no Wi-Fi; the limit catches a scan that waits
  // far too long.
  EXPECT_LT(took, 30.0);
}

}  // namespace live_wifi_scan_tests
}  // namespace ombrelith::sampling
