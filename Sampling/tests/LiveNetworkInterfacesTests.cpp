/*
 * Checks how network interfaces are assembled from several sources: the address list that
 * getifaddrs returns, files in sysfs, an ethtool query, and service settings from NetworkManager
 * or, without it, from the route table and resolv.conf. FakeAddressList builds the address list in
 * memory, the LiveNetworkInterfacesTree fixture writes the files, and FakeSettingsNM answers on a
 * private bus. The address list decides which interfaces exist; the other sources only add to
 * them. Smaller tests call the static parsers directly, and the last test reads the real machine.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>

#include "Sampling/LiveNetworkInterfaces.h"
#include "Testing/FakeBusService.h"
#include "Testing/PrivateBus.h"
#include "Testing/TestFolder.h"

namespace ombrelith::sampling {
namespace live_network_interfaces_tests {

using Info = core::NetworkInterfaceInfo;
using Flag = Info::Flag;
using Address = Info::Address;
using core::NetworkAddressFamily;

// An address list shaped as getifaddrs gives it, built entry by entry.
class FakeAddressList {
 public:
  // Builds a packet-socket entry, the form in which getifaddrs reports a hardware address.
  // sll_addr has room for eight bytes, so `mac` must not be longer; the length goes into
  // sll_halen, by which a reader can tell a six-byte MAC from other hardware addresses.
  FakeAddressList& link(const char* name, unsigned flags, std::initializer_list<unsigned char> mac) {
    auto& address = storage();
    auto* ll = reinterpret_cast<sockaddr_ll*>(&address);
    ll->sll_family = AF_PACKET;
    ll->sll_halen = static_cast<unsigned char>(mac.size());
    std::copy(mac.begin(), mac.end(), ll->sll_addr);
    return add(name, flags, &address, nullptr, nullptr);
  }
  // `far` is the other address of the entry, a broadcast address or a peer depending on the flags.
  // A null mask or far stays null in the entry. `scope` matters only for IPv6.
  FakeAddressList& ip(const char* name, unsigned flags, const char* value, const char* mask = nullptr,
                      const char* far = nullptr, std::uint32_t scope = 0) {
    return add(name, flags, socketAddress(value, scope), mask ? socketAddress(mask) : nullptr,
               far ? socketAddress(far) : nullptr);
  }
  // An entry may come without any address; the interface still has to appear in the result.
  FakeAddressList& bare(const char* name, unsigned flags) { return add(name, flags, nullptr, nullptr, nullptr); }
  // The list belongs to this object and is valid only while it lives. An empty one gives null,
  // which the reader must accept as no interfaces.
  const ifaddrs* list() const { return entries_.empty() ? nullptr : &entries_.front(); }

 private:
  sockaddr_storage& storage() { return addresses_.emplace_back(); }
  sockaddr* socketAddress(const char* text, std::uint32_t scope = 0) {
    auto& address = storage();
    if (std::strchr(text, ':')) {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
      v6->sin6_family = AF_INET6;
      v6->sin6_scope_id = scope;
      inet_pton(AF_INET6, text, &v6->sin6_addr);
    } else {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
      v4->sin_family = AF_INET;
      inet_pton(AF_INET, text, &v4->sin_addr);
    }
    return reinterpret_cast<sockaddr*>(&address);
  }
  FakeAddressList& add(const char* name, unsigned flags, void* address, sockaddr* mask, sockaddr* far) {
    auto& entry = entries_.emplace_back();
    entry.ifa_name = const_cast<char*>(names_.emplace_back(name).c_str());
    entry.ifa_flags = flags;
    entry.ifa_addr = static_cast<sockaddr*>(address);
    entry.ifa_netmask = mask;
    // The destination and broadcast addresses share one union, so setting this member serves both
    // kinds of interface.
    entry.ifa_ifu.ifu_dstaddr = far;
    // The new entry is already at the end, so its predecessor is at size - 2. The last entry's
    // ifa_next stays null and ends the list.
    if (entries_.size() > 1) entries_[entries_.size() - 2].ifa_next = &entry;
    return *this;
  }
  // The entries point into these containers and at each other. A deque leaves existing elements in
  // place when it grows at the end; a vector would move them and break the pointers.
  std::deque<sockaddr_storage> addresses_;
  std::deque<std::string> names_;
  std::deque<ifaddrs> entries_;
};

constexpr unsigned upRunning = IFF_UP | IFF_RUNNING;

TEST(LiveNetworkInterfaces, PartsFromTheAddressList) {
  FakeAddressList list;
  list.link("eth0", upRunning | IFF_BROADCAST | IFF_MULTICAST, {0x02, 0xfc, 0, 0xab, 0, 1})
      .ip("eth0", upRunning | IFF_BROADCAST | IFF_MULTICAST, "192.168.1.20", "255.255.255.0", "192.168.1.255")
      // An IPv6 address on a broadcast interface has neither broadcast nor peer.
      .ip("eth0", upRunning | IFF_BROADCAST | IFF_MULTICAST, "2001:db8::20", "ffff:ffff:ffff:ffff::", "2001:db8::1")
      .ip("eth0", upRunning | IFF_BROADCAST | IFF_MULTICAST, "fe80::1", "ffff:ffff:ffff:ffff::", nullptr, 1)
      .ip("wg0", upRunning | IFF_POINTOPOINT | IFF_NOARP, "10.8.0.3", "255.255.255.255", "10.8.0.1")
      .link("lo", upRunning | IFF_LOOPBACK, {0, 0, 0, 0, 0, 0})
      .link("ib0", IFF_UP, {1, 2, 3, 4, 5, 6, 7, 8})
      .bare("dummy0", IFF_UP | IFF_NOARP);
  const auto parts = LiveNetworkInterfaces::parts(list.list());
  ASSERT_EQ(parts.size(), 5u);

  const auto& eth = parts.at("eth0");
  EXPECT_EQ(eth.mac, "02:fc:00:ab:00:01");
  EXPECT_EQ(Info::flagsFrom(eth.flags), (std::vector{Flag::up, Flag::broadcast, Flag::running, Flag::multicast}));
  ASSERT_EQ(eth.addresses.size(), 3u);
  EXPECT_EQ(eth.addresses[0],
            (Address{NetworkAddressFamily::ipv4, "192.168.1.20", "255.255.255.0", 24, "192.168.1.255", std::nullopt}));
  EXPECT_EQ(eth.addresses[1],
            (Address{NetworkAddressFamily::ipv6, "2001:db8::20", std::nullopt, 64, std::nullopt, std::nullopt}));
  EXPECT_EQ(eth.addresses[2].value, "fe80::1") << "the scope is cut off";

  EXPECT_EQ(parts.at("wg0").addresses.at(0),
            (Address{NetworkAddressFamily::ipv4, "10.8.0.3", "255.255.255.255", 32, std::nullopt, "10.8.0.1"}))
      << "a point-to-point link has a peer, not a broadcast address";
  EXPECT_FALSE(parts.at("lo").mac) << "the all-zero address stands for no hardware";
  EXPECT_FALSE(parts.at("ib0").mac) << "only six-byte addresses are MACs";
  EXPECT_TRUE(parts.at("dummy0").addresses.empty());
  EXPECT_EQ(Info::flagsFrom(parts.at("dummy0").flags), (std::vector{Flag::up, Flag::noARP}));
  EXPECT_TRUE(LiveNetworkInterfaces::parts(nullptr).empty());
}

TEST(LiveNetworkInterfaces, LinuxFlagsInTheBSDVocabulary) {
  // Trailers (0x20), all-multicast (0x200), master (0x400) and slave (0x800)
  // must not read as SMART, SIMPLEX or anything else.
  EXPECT_EQ(LiveNetworkInterfaces::bsdFlags(0x20 | 0x200 | 0x400 | 0x800), 0u);
  // Linux has multicast at 0x1000 and BSD at 0x8000, so the bit must move; up, promiscuous and
  // point-to-point have the same value in both.
  EXPECT_EQ(LiveNetworkInterfaces::bsdFlags(IFF_MULTICAST), 0x8000u);
  EXPECT_EQ(LiveNetworkInterfaces::bsdFlags(IFF_UP | IFF_PROMISC | IFF_POINTOPOINT), 0x1u | 0x100u | 0x10u);
}

// A sysfs tree: a wired port with a gigabit link, a Wi-Fi radio, a bridge
// with two ports, a tunnel, an interface only sysfs knows and one whose
// kernel line rate is 0.
class LiveNetworkInterfacesTree : public ::testing::Test {
 protected:
  // The interfaces differ in a few files each, so that a result can be traced to its source.
  // ghost0 and eth1 both look wired; ghost0 never enters an address list, and eth1 has carrier 0
  // and speed 0.
  void SetUp() override {
    port("eth0", "1000", "1", "full", "1");
    tree.write("sys/class/net/eth0/device/modalias", "pci:v00008086d000015B8sv00001028sd000007B1bc02sc00i00\n");
    tree.write("sys/class/net/eth0/statistics/rx_packets", "900\n");
    tree.write("sys/class/net/eth0/statistics/rx_errors", "2\n");
    tree.write("sys/class/net/eth0/statistics/rx_dropped", "3\n");
    tree.write("sys/class/net/eth0/statistics/collisions", "4\n");
    port("wlan0", "-1", "1", "unknown", "1");
    tree.write("sys/class/net/wlan0/device/modalias", "pci:v00008086d00002723\n");
    // The file only serves to create the `wireless` folder. A radio needs such a mark, since a
    // name like wlp2s0 alone gives the kind `other`.
    tree.write("sys/class/net/wlan0/wireless/keep", "");
    port("br0", "10000", "1", "unknown", "1");
    tree.write("sys/class/net/br0/bridge/keep", "");
    // The entries of `brif` are named after the bridge's ports, so these two folders become the
    // members eth1 and veth9.
    tree.write("sys/class/net/br0/brif/eth1/keep", "");
    tree.write("sys/class/net/br0/brif/veth9/keep", "");
    // An empty string leaves the file out, so the tunnel has no speed and no duplex at all. Type
    // 65534 is the kernel's value for an interface without a link-layer header.
    port("wg0", "", "1", "", "65534");
    port("ghost0", "1000", "1", "full", "1");
    port("eth1", "0", "0", "half", "1");
    tree.write("sys/class/net/eth1/device/modalias", "usb:v0BDAp8153\n");
    tree.write("proc/net/route",
               "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
               "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n");
    tree.write("etc/resolv.conf", "# written by hand\nnameserver 192.168.1.1\nsearch lan\n");
  }
  void port(const std::string& name, const std::string& speed, const std::string& carrier, const std::string& duplex,
            const std::string& type) {
    const std::string folder = "sys/class/net/" + name + "/";
    tree.write(folder + "mtu", "1500\n");
    tree.write(folder + "statistics/rx_bytes", "1000\n");
    tree.write(folder + "statistics/tx_bytes", "2000\n");
    if (!speed.empty()) tree.write(folder + "speed", speed + "\n");
    if (!carrier.empty()) tree.write(folder + "carrier", carrier + "\n");
    if (!duplex.empty()) tree.write(folder + "duplex", duplex + "\n");
    tree.write(folder + "type", type + "\n");
  }
  static LiveNetworkInterfaces::BusOpener noBus() {
    return [] {
      return std::expected<platform::Bus, platform::BusError>(std::unexpect,
                                                              platform::BusError{platform::BusError::Kind::absent});
    };
  }
  // Each call builds a new reader over the tree. By default it has no ethtool query and no bus, so
  // it relies on the fallback files. The device lookup knows one modalias prefix, that of eth0,
  // and other devices stay without a display name.
  LiveNetworkInterfaces reader(LiveNetworkInterfaces::EthtoolQuery ethtool = {},
                               LiveNetworkInterfaces::BusOpener bus = noBus()) {
    return LiveNetworkInterfaces(std::move(bus), platform::SystemRoots::under(tree.path()), std::move(ethtool),
                                 [](const std::string& modalias) -> std::optional<std::string> {
                                   if (modalias.starts_with("pci:v00008086d000015B8"))
                                     return "Ethernet Connection I219-LM";
                                   return std::nullopt;
                                 });
  }
  static const Info& named(const std::vector<Info>& list, const std::string& name) {
    for (const auto& info : list)
      if (info.name == name) return info;
    // A missing interface ends the test with an exception that names it. The returned reference
    // points into `list`, which has to outlive it.
    throw std::out_of_range(name);
  }

  ombrelith::testing::TestFolder tree;
};

TEST_F(LiveNetworkInterfacesTree, JoinsAddressesSysfsAndTheFallbackSettings) {
  FakeAddressList list;
  list.ip("wlan0", upRunning | IFF_BROADCAST, "192.168.1.30", "255.255.255.0")
      .ip("eth0", upRunning | IFF_BROADCAST | IFF_MULTICAST, "192.168.1.20", "255.255.255.0", "192.168.1.255")
      .link("br0", upRunning | IFF_BROADCAST, {2, 0, 0, 0, 0, 0xbb})
      .ip("wg0", upRunning | IFF_POINTOPOINT, "10.8.0.3", "255.255.255.255", "10.8.0.1")
      .link("eth1", IFF_UP | IFF_BROADCAST, {2, 0, 0, 0, 0, 0xcc})
      .link("eth2", IFF_BROADCAST, {2, 0, 0, 0, 0, 0xdd});
  auto ethtool = [](const std::string& name) -> std::optional<platform::EthtoolLink> {
    // Ethtool reports 2500 while the speed file says 1000, so the test can tell which source fills
    // which field: ethtool the media, the file the link speed.
    if (name == "eth0") return platform::EthtoolLink{2500, true};
    return std::nullopt;
  };
  const auto all = reader(ethtool).interfaces(list.list());
  ASSERT_EQ(all.size(), 6u) << "ghost0 is in sysfs only";
  EXPECT_EQ(all.front().name, "eth0") << "the primary interface comes first";

  const auto& eth = named(all, "eth0");
  EXPECT_TRUE(eth.isPrimary);
  EXPECT_EQ(eth.displayName, "Ethernet Connection I219-LM");
  EXPECT_EQ(eth.kind, Info::Kind::ethernet);
  EXPECT_EQ(eth.status, Info::Status::connected);
  EXPECT_EQ(eth.mtu, 1500);
  EXPECT_EQ(eth.media, "2500baseT") << "ethtool's speed names the media";
  EXPECT_EQ(eth.isFullDuplex, true);
  EXPECT_EQ(eth.linkSpeed, 1'000'000'000u) << "the kernel's line rate";
  EXPECT_EQ(eth.router, "192.168.1.1");
  EXPECT_EQ(eth.dnsServers, (std::vector<std::string>{"192.168.1.1"}));
  EXPECT_EQ(eth.searchDomains, (std::vector<std::string>{"lan"}));
  EXPECT_FALSE(eth.addressSource);
  // The two zeros belong to figures whose files were never written, so a single missing file
  // counts as 0. Without the interface's folder, as for eth2 below, there are no counters at all.
  EXPECT_EQ(eth.counters, (Info::Counters{1000, 2000, 900, 0, 2, 0, 3, 4}));

  const auto& wifi = named(all, "wlan0");
  EXPECT_EQ(wifi.kind, Info::Kind::wifi);
  // The speed file holds -1, the kernel's way to say unknown, and must not turn into a huge
  // unsigned rate.
  EXPECT_FALSE(wifi.linkSpeed) << "no rate without NetworkManager's word";
  EXPECT_FALSE(wifi.media);

  const auto& bridge = named(all, "br0");
  EXPECT_EQ(bridge.kind, Info::Kind::bridge);
  EXPECT_EQ(bridge.members, (std::vector<std::string>{"eth1", "veth9"}));
  EXPECT_EQ(bridge.status, Info::Status::connected) << "carrier up, though it has no address";
  EXPECT_FALSE(bridge.media) << "a bridge has no device behind it";

  const auto& tunnel = named(all, "wg0");
  EXPECT_EQ(tunnel.kind, Info::Kind::tunnel);
  EXPECT_FALSE(tunnel.linkSpeed);
  EXPECT_EQ(tunnel.addresses.at(0).peer, "10.8.0.1");

  const auto& unplugged = named(all, "eth1");
  EXPECT_EQ(unplugged.status, Info::Status::notConnected) << "carrier 0";
  EXPECT_FALSE(unplugged.linkSpeed) << "a line rate of 0 is no rate";
  EXPECT_FALSE(unplugged.isFullDuplex) << "half duplex reads as unknown";
  EXPECT_FALSE(unplugged.displayName);

  const auto& down = named(all, "eth2");
  EXPECT_EQ(down.status, Info::Status::off);
  EXPECT_FALSE(down.mtu) << "no sysfs folder: no link figures";
  EXPECT_FALSE(down.counters);
  EXPECT_EQ(all.back().name, "eth2") << "off comes last";
}

TEST_F(LiveNetworkInterfacesTree, StatusWithoutACarrierFollowsRunningAndAddresses) {
  // A carrier value that is no number must count like a missing file, so the status falls back to
  // the flags and addresses: wg0 has both, eth1 is running but has only a hardware address.
  tree.write("sys/class/net/wg0/carrier", "junk\n");
  FakeAddressList list;
  list.ip("wg0", upRunning | IFF_POINTOPOINT, "10.8.0.3").link("eth1", upRunning, {2, 0, 0, 0, 0, 1});
  std::filesystem::remove(tree / "sys/class/net/eth1/carrier");
  const auto all = reader().interfaces(list.list());
  EXPECT_EQ(named(all, "wg0").status, Info::Status::connected);
  EXPECT_EQ(named(all, "eth1").status, Info::Status::notConnected) << "running, but no address";
  EXPECT_TRUE(reader().interfaces(nullptr).empty());
}

TEST(LiveNetworkInterfaces, LinuxNamesAndMedia) {
  struct Case {
    const char* name;
    Info::Kind kind;
  };
  // Only the name is used here, without other hints. veth1a2b contains `eth` but counts as a
  // virtual machine's interface, so matching goes by the start of the name.
  for (const auto& c :
       {Case{"lo", Info::Kind::loopback}, Case{"enp3s0", Info::Kind::ethernet}, Case{"eno1", Info::Kind::ethernet},
        Case{"eth0", Info::Kind::ethernet}, Case{"wg0", Info::Kind::tunnel}, Case{"tun0", Info::Kind::tunnel},
        Case{"virbr0", Info::Kind::bridge}, Case{"veth1a2b", Info::Kind::virtualMachine},
        Case{"ifb0", Info::Kind::other}, Case{"wlp2s0", Info::Kind::other}})
    EXPECT_EQ(Info::kindOf(c.name, std::nullopt, false, LiveNetworkInterfaces::linuxPrefixes()), c.kind) << c.name;
  EXPECT_EQ(LiveNetworkInterfaces::mediaName(100), "100baseTX");
  EXPECT_EQ(LiveNetworkInterfaces::mediaName(10000), "10GbaseT");
  EXPECT_FALSE(LiveNetworkInterfaces::mediaName(40000));
}

// ---- Service settings ----------------------------------------------------------

TEST(LiveNetworkInterfaces, ResolverFile) {
  // Text after # or ; is dropped, and a nameserver line without a value is skipped. `search` and
  // `domain` replace each other, so only the last of the three lines remains. The scope in
  // fe80::1%eth0 is kept here, although the address list cuts it off.
  const auto resolver = LiveNetworkInterfaces::parseResolvConf(
      "# comment\nnameserver 10.0.0.1\nnameserver   fe80::1%eth0  # with a scope\nnameserver resolver.lan\n"
      "search old.example\ndomain home.arpa\nsearch a.example b.example ; trailing\noptions edns0\nnameserver\n");
  EXPECT_EQ(resolver.servers, (std::vector<std::string>{"10.0.0.1", "fe80::1%eth0"})) << "host names are skipped";
  EXPECT_EQ(resolver.searchDomains, (std::vector<std::string>{"a.example", "b.example"})) << "the last line counts";
  EXPECT_EQ(LiveNetworkInterfaces::parseResolvConf(""), LiveNetworkInterfaces::Resolver{});
}

TEST(LiveNetworkInterfaces, DhcpLease) {
  using Options = std::map<std::string, std::string>;
  const auto day = core::ReferenceClock::fromUnixSeconds(1'700'086'400);
  struct Case {
    Options options;
    LiveNetworkInterfaces::Lease expected;
  };
  // Server and expiry are judged separately: the incomplete address 192.168.1 loses the server but
  // keeps the lease end. An IPv6 server is refused too. A lease time of 4294967295 means an
  // infinite DHCP lease, so the expiry is ignored, and an expiry of twenty digits does not fit in
  // 64 bits and gives no end.
  for (const auto& c : {
           Case{{{"dhcp_server_identifier", "192.168.1.1"}, {"expiry", "1700086400"}, {"dhcp_lease_time", "86400"}},
                {"192.168.1.1", day}},
           Case{{{"dhcp_server_identifier", "192.168.1"}, {"expiry", "1700086400"}}, {std::nullopt, day}},
           Case{{{"dhcp_server_identifier", "fe80::1"}, {"expiry", "soon"}}, {}},
           Case{{{"expiry", "1700086400"}, {"dhcp_lease_time", "4294967295"}}, {}},
           Case{{{"expiry", "99999999999999999999"}}, {}},
           Case{{}, {}},
       })
    EXPECT_EQ(LiveNetworkInterfaces::lease(c.options), c.expected);
  // The two common methods get names for display; another value passes through unchanged.
  EXPECT_EQ(LiveNetworkInterfaces::configMethodOf("auto"), "DHCP");
  EXPECT_EQ(LiveNetworkInterfaces::configMethodOf("manual"), "Manual");
  EXPECT_EQ(LiveNetworkInterfaces::configMethodOf("link-local"), "link-local");
}

// NetworkManager with a wired device on DHCP (IPv4 and IPv6 routers, its
// own DNS) and a Wi-Fi device that is primary, has only an IPv6 router, no
// DNS of its own and settings that cannot be read; and an unmanaged
// loopback device without IP configuration.
struct FakeSettingsNM {
  static constexpr const char* root = "/org/freedesktop/NetworkManager";

  // Answers the properties of each object in the fake. The path, cut down to what follows the
  // root, and the property name together choose the value, so each object must lie under the root.
  static int property(sd_bus*, const char* path, const char*, const char* name, sd_bus_message* reply, void*,
                      sd_bus_error*) {
    const std::string p = std::string(path).substr(std::strlen(root));
    const std::string n = name;
    const auto text = [&](const char* value) { return sd_bus_message_append(reply, "s", value); };
    const auto object = [&](const char* value) { return sd_bus_message_append(reply, "o", value); };
    const auto full = [](const std::string& tail) { return std::string(root) + tail; };
    // Connection 2 is the Wi-Fi one. The tree's route table favours eth0, so a primary of wlan0
    // can only come from here.
    if (n == "PrimaryConnection") return object(full("/ActiveConnection/2").c_str());
    if (p.starts_with("/Devices/")) {
      // The last character of the path is the device: 1 is wired, 2 Wi-Fi and 3 loopback. This
      // works only while the numbers have one digit.
      const char id = p.back();
      if (n == "Interface") return text(id == '1' ? "eth0" : id == '2' ? "wlan0" : "lo");
      // The wired device has an empty IpInterface, so its name has to come from Interface.
      if (n == "IpInterface") return text(id == '2' ? "wlan0" : "");
      // In NetworkManager's numbering 1 is Ethernet, 2 Wi-Fi and 14 a generic device.
      if (n == "DeviceType") return sd_bus_message_append(reply, "u", id == '2' ? 2u : id == '1' ? 1u : 14u);
      if (n == "Bitrate") return sd_bus_message_append(reply, "u", 866700u);
      // "/" is the D-Bus path for no object. The radio has no IPv4 configuration, which leaves it
      // with the IPv6 router only.
      if (n == "Ip4Config") return object(id == '1' ? full("/IP4Config/1").c_str() : "/");
      if (n == "Ip6Config") return object(id == '3' ? "/" : full(id == '1' ? "/IP6Config/1" : "/IP6Config/2").c_str());
      if (n == "Dhcp4Config") return object(id == '1' ? full("/DHCP4Config/1").c_str() : "/");
      if (n == "ActiveConnection")
        return object(id == '3' ? "/" : full("/ActiveConnection/" + std::string(1, id)).c_str());
    }
    if (n == "Gateway") return text(p == "/IP4Config/1" ? "192.168.1.1" : p == "/IP6Config/1" ? "fe80::1" : "fe80::2");
    // One array element with one dictionary entry; the two counts stand before the data they
    // describe.
    if (n == "NameserverData") return sd_bus_message_append(reply, "aa{sv}", 1, 1, "address", "s", "192.168.1.1");
    if (n == "Nameservers") {
      // An array of byte arrays has to be built by hand: open the outer array, append the 16
      // address bytes, close it. The second IPv6 configuration skips the middle step and so has an
      // empty list, not an error.
      int r = sd_bus_message_open_container(reply, 'a', "ay");
      if (p == "/IP6Config/1") {
        in6_addr server{};
        inet_pton(AF_INET6, "2001:db8::53", &server);
        if (r >= 0) r = sd_bus_message_append_array(reply, 'y', &server, sizeof server);
      }
      return r < 0 ? r : sd_bus_message_close_container(reply);
    }
    if (n == "Searches")
      return p == "/IP4Config/1" ? sd_bus_message_append(reply, "as", 1, "lan") : sd_bus_message_append(reply, "as", 0);
    // `lan` is also among the Searches, so the expected list of lan and home.arpa shows that a
    // repeat is dropped.
    if (n == "Domains") return sd_bus_message_append(reply, "as", 2, "lan", "home.arpa");
    if (n == "Options")
      return sd_bus_message_append(reply, "a{sv}", 3, "dhcp_server_identifier", "s", "192.168.1.1", "expiry", "s",
                                   "1700086400", "dhcp_lease_time", "s", "86400");
    // No object is registered at /Settings/2, so asking for the Wi-Fi connection's settings fails.
    // This is the unreadable case the test needs.
    if (n == "Connection") return object(full(p == "/ActiveConnection/1" ? "/Settings/1" : "/Settings/2").c_str());
    if (n == "Devices") return sd_bus_message_append(reply, "ao", 1, full("/Devices/2").c_str());
    // sd-bus turns a negative return into an error reply to the caller.
    return -ENOENT;
  }
  static int devices(sd_bus_message* m, void*, sd_bus_error*) {
    const std::string d = std::string(root) + "/Devices/";
    return sd_bus_reply_method_return(m, "ao", 3, (d + "1").c_str(), (d + "2").c_str(), (d + "3").c_str());
  }
  static int settings(sd_bus_message* m, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(m, "a{sa{sv}}", 1, "ipv4", 1, "method", "s", "auto");
  }

  static void serve(sd_bus* bus) {
// The entries differ only in name and signature, since one getter serves them all. The signature
// must match what that getter appends for the name.
#define OMB_FAKE_PROPERTY(name, type) SD_BUS_PROPERTY(name, type, property, 0, 0)
    static const sd_bus_vtable manager[] = {SD_BUS_VTABLE_START(0), SD_BUS_METHOD("GetDevices", "", "ao", devices, 0),
                                            OMB_FAKE_PROPERTY("PrimaryConnection", "o"), SD_BUS_VTABLE_END};
    static const sd_bus_vtable device[] = {SD_BUS_VTABLE_START(0),
                                           OMB_FAKE_PROPERTY("Interface", "s"),
                                           OMB_FAKE_PROPERTY("IpInterface", "s"),
                                           OMB_FAKE_PROPERTY("DeviceType", "u"),
                                           OMB_FAKE_PROPERTY("Ip4Config", "o"),
                                           OMB_FAKE_PROPERTY("Ip6Config", "o"),
                                           OMB_FAKE_PROPERTY("Dhcp4Config", "o"),
                                           OMB_FAKE_PROPERTY("ActiveConnection", "o"),
                                           SD_BUS_VTABLE_END};
    static const sd_bus_vtable wireless[] = {SD_BUS_VTABLE_START(0), OMB_FAKE_PROPERTY("Bitrate", "u"),
                                             SD_BUS_VTABLE_END};
    static const sd_bus_vtable ip4[] = {SD_BUS_VTABLE_START(0),
                                        OMB_FAKE_PROPERTY("Gateway", "s"),
                                        OMB_FAKE_PROPERTY("NameserverData", "aa{sv}"),
                                        OMB_FAKE_PROPERTY("Searches", "as"),
                                        OMB_FAKE_PROPERTY("Domains", "as"),
                                        SD_BUS_VTABLE_END};
    static const sd_bus_vtable ip6[] = {SD_BUS_VTABLE_START(0), OMB_FAKE_PROPERTY("Gateway", "s"),
                                        OMB_FAKE_PROPERTY("Nameservers", "aay"), OMB_FAKE_PROPERTY("Searches", "as"),
                                        SD_BUS_VTABLE_END};
    static const sd_bus_vtable dhcp[] = {SD_BUS_VTABLE_START(0), OMB_FAKE_PROPERTY("Options", "a{sv}"),
                                         SD_BUS_VTABLE_END};
    static const sd_bus_vtable active[] = {SD_BUS_VTABLE_START(0), OMB_FAKE_PROPERTY("Connection", "o"),
                                           OMB_FAKE_PROPERTY("Devices", "ao"), SD_BUS_VTABLE_END};
    static const sd_bus_vtable connection[] = {
        SD_BUS_VTABLE_START(0), SD_BUS_METHOD("GetSettings", "", "a{sa{sv}}", settings, 0), SD_BUS_VTABLE_END};
#undef OMB_FAKE_PROPERTY
    const std::string nm = "org.freedesktop.NetworkManager";
    const auto add = [&](const std::string& tail, const std::string& interface, const sd_bus_vtable* table) {
      sd_bus_add_object_vtable(bus, nullptr, (std::string(root) + tail).c_str(), interface.c_str(), table, nullptr);
    };
    add("", nm, manager);
    // The three devices share a table, but only device 2 also gets the Wireless interface below,
    // so a bit rate can be read from it alone.
    for (const char* id : {"1", "2", "3"}) add(std::string("/Devices/") + id, nm + ".Device", device);
    add("/Devices/2", nm + ".Device.Wireless", wireless);
    add("/IP4Config/1", nm + ".IP4Config", ip4);
    add("/IP6Config/1", nm + ".IP6Config", ip6);
    add("/IP6Config/2", nm + ".IP6Config", ip6);
    add("/DHCP4Config/1", nm + ".DHCP4Config", dhcp);
    add("/ActiveConnection/1", nm + ".Connection.Active", active);
    add("/ActiveConnection/2", nm + ".Connection.Active", active);
    add("/Settings/1", nm + ".Settings.Connection", connection);
  }
};

TEST_F(LiveNetworkInterfacesTree, ServiceSettingsFromNetworkManager) {
  if (!ombrelith::testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  ombrelith::testing::PrivateBus bus;
  ASSERT_TRUE(bus.isUp());
  ombrelith::testing::FakeBusService service(bus.address(), "org.freedesktop.NetworkManager",
                                             [](sd_bus* b) { FakeSettingsNM::serve(b); });
  ASSERT_TRUE(service.isReady());
  const auto address = bus.address();
  auto settings = reader({}, [address] { return platform::Bus::at(address); });

  // Rates come back through the pointer, keyed by interface, in bit/s: 866700 kbit/s becomes
  // 866,700,000.
  std::map<std::string, std::uint64_t> rates;
  const auto services = settings.services(&rates);
  EXPECT_EQ(services.primary, "wlan0");
  EXPECT_EQ(rates, (std::map<std::string, std::uint64_t>{{"wlan0", 866'700'000}}));
  ASSERT_EQ(services.byInterface.size(), 2u) << "the loopback device has no IP configuration";

  const auto& wired = services.byInterface.at("eth0");
  EXPECT_EQ(wired.router, "192.168.1.1") << "the IPv4 router wins";
  // IPv4 servers come first, then the IPv6 one, which arrives as raw bytes and is turned into
  // text.
  EXPECT_EQ(wired.dns, (std::vector<std::string>{"192.168.1.1", "2001:db8::53"}));
  EXPECT_EQ(wired.searchDomains, (std::vector<std::string>{"lan", "home.arpa"}));
  EXPECT_EQ(wired.configMethod, "DHCP");
  EXPECT_EQ(wired.dhcpServer, "192.168.1.1");
  EXPECT_EQ(wired.leaseEnds, core::ReferenceClock::fromUnixSeconds(1'700'086'400));

  const auto& radio = services.byInterface.at("wlan0");
  EXPECT_EQ(radio.router, "fe80::2") << "an IPv6 router when there is no IPv4 one";
  EXPECT_EQ(radio.dns, (std::vector<std::string>{"192.168.1.1"})) << "the resolver's, as it has none of its own";
  EXPECT_EQ(radio.searchDomains, (std::vector<std::string>{"lan"}));
  EXPECT_FALSE(radio.configMethod) << "its settings could not be read and it has no DHCP";
  EXPECT_FALSE(radio.leaseEnds);

  FakeAddressList list;
  list.ip("wlan0", upRunning, "192.168.1.30").ip("eth0", upRunning, "192.168.1.20");
  const auto all = settings.interfaces(list.list());
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].name, "wlan0");
  EXPECT_TRUE(all[0].isPrimary);
  EXPECT_EQ(all[0].linkSpeed, 866'700'000u) << "the Wi-Fi rate, not the kernel's";
  EXPECT_TRUE(std::holds_alternative<Info::DHCP>(all[1].addressSource.value()));
}

TEST(LiveNetworkInterfacesLive, AnswersOnThisMachine) {
  LiveNetworkInterfaces reader;
  const auto all = reader.interfaces();
  for (const auto& info : all) {
    EXPECT_FALSE(info.name.empty());
    std::printf("  %s: %s, %s%s\n", info.name.c_str(), std::string(core::toString(info.kind)).c_str(),
                info.status == Info::Status::connected ? "connected" : "not connected or off",
                info.isPrimary ? ", primary" : "");
  }
  // An empty list is possible in a restricted environment, so it skips the test instead of failing
  // it.
  if (all.empty()) GTEST_SKIP() << "no interfaces here";
}

}  // namespace live_network_interfaces_tests
}  // namespace ombrelith::sampling
