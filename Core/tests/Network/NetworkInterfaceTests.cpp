/*
 * Checks the rules that turn raw interface data into what can be shown: the reach of an address,
 * the kind, status, flags and address source of an interface, and the order of addresses and
 * interfaces. The classifying functions take plain values, so tables of inputs cover them without
 * any real network. Two small builders then make whole interfaces for the ordering and equality
 * tests, leaving the fields they do not set at their defaults.
 */
#include <gtest/gtest.h>

#include "Core/Network/NetworkAddress.h"
#include "Core/Network/NetworkInterface.h"
#include "Testing/RecordChecks.h"

namespace ombrelith::core {
namespace network_interface_tests {

using Reach = NetworkAddressReach;
using Family = NetworkAddressFamily;
using Info = NetworkInterfaceInfo;
using Kind = Info::Kind;
using Status = Info::Status;
using Flag = Info::Flag;

TEST(NetworkAddressReach, ByFamilyFromTheTextAlone) {
  struct Case {
    const char* address;
    Family family;
    Reach expected;
  };
  // For IPv4 the private ranges are 10.x, 172.16 to 172.31, 192.168 and 100.64 to 100.127, and the
  // rows on either side of a range pin its edges. Text that cannot be read falls back to internet.
  // Empty pieces are dropped before counting, so 10..0.0.1 still has four numbers, and a leading
  // plus is accepted. For IPv6, fe80 to febf is link-local and fc or fd is private, in either
  // letter case. The family given decides how the text is read, so an IPv4 text passed as IPv6 is
  // not private.
  const Case cases[] = {
      {"192.168.1.20", Family::ipv4, Reach::privateNetwork},
      {"10.0.0.1", Family::ipv4, Reach::privateNetwork},
      {"172.16.0.1", Family::ipv4, Reach::privateNetwork},
      {"172.31.255.255", Family::ipv4, Reach::privateNetwork},
      {"100.64.0.1", Family::ipv4, Reach::privateNetwork},
      {"100.127.0.1", Family::ipv4, Reach::privateNetwork},
      {"172.32.0.1", Family::ipv4, Reach::internet},
      {"172.15.0.1", Family::ipv4, Reach::internet},
      {"100.128.0.1", Family::ipv4, Reach::internet},
      {"192.169.0.1", Family::ipv4, Reach::internet},
      {"8.8.8.8", Family::ipv4, Reach::internet},
      {"127.0.0.1", Family::ipv4, Reach::thisMac},
      {"127.1.2.3", Family::ipv4, Reach::thisMac},
      {"169.254.10.10", Family::ipv4, Reach::localLink},
      {"169.253.0.1", Family::ipv4, Reach::internet},
      // Exactly four numbers, or it is not read.
      {"10.0.0.1/24", Family::ipv4, Reach::internet},
      {"10.0.0", Family::ipv4, Reach::internet},
      {"10.0.0.1.5", Family::ipv4, Reach::internet},
      {"10..0.0.1", Family::ipv4, Reach::privateNetwork},
      {"+10.0.0.1", Family::ipv4, Reach::privateNetwork},
      {"10.0.0.999", Family::ipv4, Reach::privateNetwork},  // numbers above 255 are not rejected
      {"99999999999999999999.0.0.1", Family::ipv4, Reach::internet},
      {"", Family::ipv4, Reach::internet},
      {"::1", Family::ipv6, Reach::thisMac},
      {"FE80::1", Family::ipv6, Reach::localLink},
      {"fe80::1%en0", Family::ipv6, Reach::localLink},
      {"febf::1", Family::ipv6, Reach::localLink},
      {"fec0::1", Family::ipv6, Reach::internet},
      {"fd12:3456::1", Family::ipv6, Reach::privateNetwork},
      {"FC00::1", Family::ipv6, Reach::privateNetwork},
      {"2001:db8::1", Family::ipv6, Reach::internet},
      {"::", Family::ipv6, Reach::internet},
      {"10.0.0.1", Family::ipv6, Reach::internet},
      {"fd00::1", Family::ipv4, Reach::internet},
  };
  for (const auto& c : cases) EXPECT_EQ(networkAddressReach(c.address, c.family), c.expected) << c.address;
}

TEST(NetworkInterfaceInfo, KindFromNamePrefix) {
  struct Case {
    const char* name;
    std::optional<std::string> displayName;
    bool isWiFi;
    Kind expected;
  };
  // The Wi-Fi flag wins over the name, so utun3 with it set is wifi. Otherwise the text before the
  // first digit is looked up whole: utun3 gives utun, and pdp_ip0 gives pdp_ip, which is not
  // listed. Thunderbolt in the display name, in any letter case, turns an en interface into
  // thunderbolt but leaves bridge0 a bridge.
  const Case cases[] = {
      {"en5", "Thunderbolt Ethernet Slot 1", false, Kind::thunderbolt},
      {"en6", "my THUNDERBOLT dock", false, Kind::thunderbolt},
      {"en0", std::nullopt, false, Kind::ethernet},
      {"en1", "USB 10/100/1000 LAN", false, Kind::ethernet},
      {"en0", std::nullopt, true, Kind::wifi},
      {"utun3", std::nullopt, true, Kind::wifi},
      {"bridge0", "Thunderbolt Bridge", false, Kind::bridge},
      {"bridge100", std::nullopt, false, Kind::bridge},
      {"utun3", std::nullopt, false, Kind::tunnel},
      {"ipsec0", std::nullopt, false, Kind::tunnel},
      {"gif", std::nullopt, false, Kind::tunnel},  // no digit: the whole name is the prefix
      {"stf0", std::nullopt, false, Kind::tunnel},
      {"vmenet0", std::nullopt, false, Kind::virtualMachine},
      {"vmnet8", std::nullopt, false, Kind::virtualMachine},
      {"lo0", std::nullopt, false, Kind::loopback},
      {"awdl0", std::nullopt, false, Kind::airDrop},
      {"llw0", std::nullopt, false, Kind::lowLatency},
      {"nan0", std::nullopt, false, Kind::wifiAware},
      {"ap1", std::nullopt, false, Kind::accessPoint},
      {"anpi0", std::nullopt, false, Kind::privateLink},
      {"pdp_ip0", std::nullopt, false, Kind::other},
      {"LO0", std::nullopt, false, Kind::other},  // prefixes match case-sensitively
      {"en\xD9\xA3", std::nullopt, false, Kind::ethernet},  // an Arabic-Indic digit ends the prefix too
      {"", std::nullopt, false, Kind::other},
  };
  for (const auto& c : cases) EXPECT_EQ(Info::kindOf(c.name, c.displayName, c.isWiFi), c.expected) << c.name;
}

TEST(NetworkInterfaceInfo, KindTableCanBeReplaced) {
  // The first list maps prefixes to kinds and the second names the prefixes for which a
  // Thunderbolt display name counts. enp3s0 is cut at its first digit to enp, which is in the
  // second list. The table replaces the built-in one rather than adding to it, so en0 becomes
  // other.
  Info::NamePrefixes prefixes{{{"eth", Kind::ethernet}, {"lo", Kind::loopback}}, {"enp"}};
  EXPECT_EQ(Info::kindOf("eth0", std::nullopt, false, prefixes), Kind::ethernet);
  EXPECT_EQ(Info::kindOf("enp3s0", "Thunderbolt 4 port", false, prefixes), Kind::thunderbolt);
  EXPECT_EQ(Info::kindOf("en0", std::nullopt, false, prefixes), Kind::other);
}

TEST(NetworkInterfaceInfo, Status) {
  // A false first argument means off whatever the rest say. After that the optional third argument
  // decides alone when it has a value; when it has none, the second and fourth must both be true
  // to count as connected.
  EXPECT_EQ(Info::statusOf(false, true, true, true), Status::off);
  EXPECT_EQ(Info::statusOf(true, false, true, false), Status::connected);
  EXPECT_EQ(Info::statusOf(true, true, false, true), Status::notConnected);
  EXPECT_EQ(Info::statusOf(true, true, std::nullopt, true), Status::connected);
  EXPECT_EQ(Info::statusOf(true, true, std::nullopt, false), Status::notConnected);
  EXPECT_EQ(Info::statusOf(true, false, std::nullopt, true), Status::notConnected);
  // The order of the enum values matters because they can be compared, with connected ahead of
  // notConnected.
  EXPECT_LT(Status::connected, Status::notConnected);
  // Raw numbers convert back to a status, and one past the last value gives none instead of an
  // invalid enum.
  EXPECT_EQ(networkInterfaceStatus(2), Status::off);
  EXPECT_EQ(networkInterfaceStatus(3), std::nullopt);
}

TEST(NetworkInterfaceInfo, FlagsFromTheFlagWord) {
  // The word has six bits set, 0x1, 0x2, 0x20, 0x40, 0x800 and 0x8000, and the flags come out from
  // the lowest bit up.
  EXPECT_EQ(Info::flagsFrom(0x8863),
            (std::vector<Flag>{Flag::up, Flag::broadcast, Flag::smart, Flag::running, Flag::simplex, Flag::multicast}));
  // A bit without a flag of its own is dropped, which is why a word with all 32 bits set yields
  // just ten flags.
  EXPECT_TRUE(Info::flagsFrom(0x4).empty());
  EXPECT_EQ(Info::flagsFrom(0xFFFFFFFF).size(), 10u);
  EXPECT_EQ(Info::bits(Flag::promiscuous), 0x100u);
  // The text has a single T in the middle, so a lookup with the usual spelling of the words would
  // not find it.
  EXPECT_EQ(toString(Flag::pointToPoint), "POINTOPOINT");
  EXPECT_EQ(fromString<Flag>("NOARP"), Flag::noARP);
  EXPECT_EQ(fromString<Flag>("noarp"), std::nullopt);
  EXPECT_EQ(fromString<Kind>("airDrop"), Kind::airDrop);
}

TEST(NetworkInterfaceInfo, AddressSource) {
  using Source = Info::AddressSource;
  // No method at all gives no source, which is different from an unknown method: that one is kept
  // with its text in Other. Matching is case-sensitive, so dhcp in small letters ends up in Other
  // too.
  EXPECT_EQ(Info::addressSourceOf(std::nullopt), std::nullopt);
  EXPECT_EQ(Info::addressSourceOf("DHCP"), Source(Info::DHCP{}));
  EXPECT_EQ(Info::addressSourceOf("BOOTP"), Source(Info::DHCP{}));
  EXPECT_EQ(Info::addressSourceOf("Manual"), Source(Info::Manual{}));
  EXPECT_EQ(Info::addressSourceOf("INFORM"), Source(Info::Manual{}));
  EXPECT_EQ(Info::addressSourceOf("dhcp"), Source(Info::Other{"dhcp"}));
  EXPECT_EQ(Info::addressSourceOf("Automatic"), Source(Info::Other{"Automatic"}));
}

// Sets the family and text and leaves the other four fields empty, so tests that use it depend on
// those two alone.
Info::Address address(Family family, std::string value) { return Info::Address{family, std::move(value), {}, {}, {}, {}}; }

// Fills in just the fields that ordering and address selection are tested with; flags, counters
// and address source keep their defaults.
Info interface(std::string name, Kind kind, Status status, bool primary, std::vector<Info::Address> addresses = {}) {
  Info i;
  i.name = std::move(name);
  i.kind = kind;
  i.status = status;
  i.isPrimary = primary;
  i.addresses = std::move(addresses);
  return i;
}

TEST(NetworkInterfaceInfo, MainAddress) {
  const auto linkLocal = address(Family::ipv6, "fe80::1%en0");
  const auto privateV4 = address(Family::ipv4, "192.168.1.20");
  const auto global = address(Family::ipv6, "2001:db8::5");
  const auto loopback = address(Family::ipv6, "::1");
  // The link-local address comes first in the list but is passed over for a more useful one, so
  // the choice does not simply follow input order.
  EXPECT_EQ(interface("en0", Kind::wifi, Status::connected, true, {linkLocal, privateV4}).mainAddress(), privateV4);
  EXPECT_EQ(interface("en0", Kind::wifi, Status::connected, true, {linkLocal, global}).mainAddress(), global);
  // On the loopback interface the loopback address itself is a valid answer. With no addresses, as
  // in the next check, there is none.
  EXPECT_EQ(interface("lo0", Kind::loopback, Status::connected, false, {loopback, linkLocal}).mainAddress(), loopback);
  EXPECT_EQ(interface("en0", Kind::wifi, Status::off, false).mainAddress(), std::nullopt);
}

TEST(NetworkInterfaceInfo, OrderedAddresses) {
  const auto global = address(Family::ipv6, "2001:db8::5");
  const auto v4 = address(Family::ipv4, "192.168.1.20");
  const auto linkLocal = address(Family::ipv6, "fe80::1");
  const auto uniqueLocal = address(Family::ipv6, "fd00::7");
  const auto linkLocal2 = address(Family::ipv6, "fe80::2");
  const auto i = interface("en0", Kind::wifi, Status::connected, true, {global, v4, linkLocal, uniqueLocal, linkLocal2});
  // IPv4 comes first, then the other IPv6 addresses, then the link-local ones. Inside each group
  // the input order stays, so global remains ahead of uniqueLocal and fe80::1 ahead of fe80::2.
  EXPECT_EQ(i.orderedAddresses(), (std::vector<Info::Address>{v4, global, uniqueLocal, linkLocal, linkLocal2}));
  EXPECT_EQ(linkLocal.reach(), Reach::localLink);
}

TEST(NetworkInterfaceInfo, DisplayOrder) {
  // Comparing names alone keeps the expected order readable; each name in the input is unique, so
  // nothing is lost.
  auto names = [](const std::vector<Info>& list) {
    std::vector<std::string> out;
    for (const auto& i : list) out.push_back(i.name);
    return out;
  };
  const std::vector<Info> input{
      interface("utun0", Kind::tunnel, Status::connected, false),
      interface("anpi0", Kind::privateLink, Status::connected, false),
      interface("en10", Kind::ethernet, Status::connected, false),
      interface("en1", Kind::ethernet, Status::off, false),
      interface("bridge0", Kind::bridge, Status::connected, false),
      interface("en2", Kind::ethernet, Status::connected, false),
      interface("en0", Kind::wifi, Status::notConnected, true),
      interface("awdl0", Kind::airDrop, Status::notConnected, false),
  };
  // The primary interface leads even when it is not connected. The others go by status, connected,
  // then not connected, then off, which puts en1 last. Among connected ones kind counts before the
  // name, as anpi0 follows en10, and numbers in names compare by value, so en2 precedes en10.
  EXPECT_EQ(names(Info::sorted(input)),
            (std::vector<std::string>{"en0", "bridge0", "en2", "en10", "anpi0", "utun0", "awdl0", "en1"}));
}

TEST(NetworkInterfaceInfo, EqualityAndHashCoverEveryField) {
  auto a = interface("en0", Kind::wifi, Status::connected, true, {address(Family::ipv4, "10.0.0.2")});
  a.flags = Info::flagsFrom(0x8863);
  a.addressSource = Info::Other{"Automatic"};
  // The eight counters hold different values, and the 9 written below matches none of them, so
  // that write is certain to change the record.
  a.counters = Info::Counters{1, 2, 3, 4, 5, 6, 7, 8};
  auto b = a;
  EXPECT_EQ(a, b);
  testing::expectEveryFieldCounts(a);
  b.counters->collisions = 9;
  EXPECT_NE(a, b);
  // Restoring b first means the address source is the one remaining difference. Both sources are
  // then Other, so the text inside must be compared as well.
  b = a;
  b.addressSource = Info::Other{"Manual"};
  EXPECT_NE(a, b);
}

}  // namespace network_interface_tests
}  // namespace ombrelith::core
