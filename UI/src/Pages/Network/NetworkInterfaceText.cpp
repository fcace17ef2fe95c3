/*
 * Turns the facts about one network interface into labelled rows of plain words, grouped into
 * sections and spread over columns. `sections` gathers the rows in a fixed order of four groups,
 * and `spread` relies on that order to place them in one, two or three columns. Facts that aren't
 * known leave out their row, and a group left without rows disappears in `spread`. The functions
 * keep no state: each result depends on the arguments, the language of the texts and, for dates,
 * the local calendar. Titles, explanations and symbols are chosen by the interface's kind.
 */
#include "UI/Pages/Network/NetworkInterfaceText.h"

#include <cmath>
#include <string_view>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/SystemName.h"
#include "Foundation/Texts.h"
#include "Shared/History/HistoryDates.h"

namespace ombrelith::ui::NetworkInterfaceText {

namespace {

using Kind = Info::Kind;
using Flag = Info::Flag;

// Puts the separator before an item only once there is text, so "a" and "b" give "a, b" with
// nothing trailing. An empty list gives an empty string, and empty items at the front leave no
// separator behind.
std::string ifJoined(const std::vector<std::string>& items, std::string_view separator) {
  std::string text;
  for (const auto& item : items) {
    if (!text.empty()) text += separator;
    text += item;
  }
  return text;
}

// Goes through a double, which holds whole numbers exactly up to 2^53.
std::string ifInteger(std::uint64_t count) { return core::Formatters::number(static_cast<double>(count), 0); }

// The order of the arguments is that of the fields of `Row`. `note` is the optional remark that
// goes with the value, `help` explains the row, and `isCode` is set for literal values such as
// addresses.
Row ifRow(std::string id, std::string label, std::string value, std::optional<std::string> note, std::string help,
          bool isCode) {
  return {std::move(id), std::move(label), std::move(value), std::move(note), std::move(help), isCode};
}

}  // namespace

std::string statusWord(Info::Status status) {
  switch (status) {
    case Info::Status::connected:
      return uiText("Connected");
    case Info::Status::notConnected:
      return uiText("Not connected");
    case Info::Status::off:
      return uiText("Off");
  }
  // Reached only by a value outside the enum. The cases above have no default, so a compiler can
  // warn when a new status isn't handled.
  return uiText("Off");
}

std::string reachNote(core::NetworkAddressReach reach) {
  switch (reach) {
    case core::NetworkAddressReach::internet:
      return uiText("Reaches the internet");
    case core::NetworkAddressReach::privateNetwork:
      return uiText("Your network only");
    case core::NetworkAddressReach::localLink:
      return uiText("This link only");
    case core::NetworkAddressReach::thisMac:
      return uiText("This computer only");
  }
  return uiText("Reaches the internet");
}

// Counts in steps of 1,000, as link speeds do, and changes to gigabits from 1,000 megabits up.
std::string speedText(std::uint64_t bitsPerSecond) {
  const double megabits = static_cast<double>(bitsPerSecond) / 1'000'000;
  if (megabits >= 1000) {
    const double gigabits = megabits / 1000;
    // Tests whether the value rounded to tenths is whole. 2,500,000,000 bits give 2.5, then 25,
    // with 5 left over, so one decimal is shown: 2.5 Gb/s. 1,000,000,000 give 10 with nothing left
    // over, so it reads 1 Gb/s.
    const bool whole = std::fmod(std::round(gigabits * 10), 10) == 0;
    return uiText("%@ Gb/s", core::Formatters::number(gigabits, whole ? 0 : 1));
  }
  // Below a gigabit the fraction is rounded away: 866,700,000 bits read as 867 Mb/s.
  return uiText("%@ Mb/s", core::Formatters::number(std::round(megabits), 0));
}

std::string flagWords(Flag flag) {
  switch (flag) {
    case Flag::up:
      return uiText("Switched on");
    case Flag::broadcast:
      return uiText("Can message its whole network");
    case Flag::loopback:
      return uiText("Talks only to this computer");
    case Flag::pointToPoint:
      return uiText("Has one other end");
    case Flag::smart:
      return uiText("Manages its own routes");
    case Flag::running:
      return uiText("Ready to use");
    case Flag::noARP:
      return uiText("Doesn't look up its neighbors");
    case Flag::promiscuous:
      return uiText("Sees all traffic on its link");
    case Flag::simplex:
      return uiText("Doesn't hear its own broadcasts");
    case Flag::multicast:
      return uiText("Can message groups of devices");
  }
  // A value without words gives an empty string, which `flagRows` would still join into its list.
  return {};
}

std::string addressSourceText(const Info::AddressSource& source) {
  if (std::holds_alternative<Info::DHCP>(source)) return uiText("The network (DHCP)");
  if (std::holds_alternative<Info::Manual>(source)) return uiText("Set by hand");
  // Whatever is neither DHCP nor manual must be `Other`, whose own text is shown as it is. Another
  // alternative in the variant needs its branch above, because `std::get` throws on a mismatch.
  return std::get<Info::Other>(source).method;
}

std::string packetCountText(std::uint64_t packets) {
  // One has a sentence of its own, so that each language can form its singular. Zero takes the
  // plural.
  if (packets == 1) return uiText("1 packet");
  return uiText("%@ packets", ifInteger(packets));
}

// The status row is always there, so the first section is never empty and always survives
// `spread`.
std::vector<Row> statusRows(const Info& info) {
  std::vector<Row> rows;
  rows.push_back(
      ifRow("status", uiText("Status"), statusWord(info.status),
            info.isPrimary ? std::optional(uiText("Your computer's traffic uses this one")) : std::nullopt,
            uiText("Whether this connection has a working link. It's what ifconfig calls active or inactive."), false));
  if (!info.members.empty())
    rows.push_back(ifRow("members", uiText("Joins"), ifJoined(info.members, ", "), std::nullopt,
                         uiText("The ports this bridge connects together."), true));
  return rows;
}

std::vector<Row> addressRows(const Info& info) {
  std::vector<Row> rows;
  for (const auto& address : info.orderedAddresses()) {
    // Every family other than IPv4 is labelled as IPv6.
    const bool v4 = address.family == core::NetworkAddressFamily::ipv4;
    rows.push_back(ifRow("address-" + address.value, v4 ? uiText("IPv4 address") : uiText("IPv6 address"),
                         address.value, reachNote(address.reach()),
                         v4 ? uiText("This computer's address on this connection, the older, shorter kind.")
                            : uiText("This computer's address on this connection, the newer, longer kind."),
                         true));
    // The prefix length goes into the note as the short form of the mask: 24 becomes "/24" beside
    // 255.255.255.0.
    if (address.netmask)
      rows.push_back(
          ifRow("mask-" + address.value, uiText("Subnet mask"), *address.netmask,
                address.prefixLength ? std::optional("/" + std::to_string(*address.prefixLength)) : std::nullopt,
                uiText("Which addresses count as your local network. Anything else goes through the router."), true));
    if (address.broadcast)
      rows.push_back(ifRow("broadcast-" + address.value, uiText("Broadcast"), *address.broadcast, std::nullopt,
                           uiText("Sending here reaches every device on your local network."), true));
    // A far end equal to the address itself would only repeat the row above, so it is left out.
    if (address.peer && *address.peer != address.value)
      rows.push_back(ifRow("peer-" + address.value, uiText("Other end"), *address.peer, std::nullopt,
                           uiText("The address at the far end of this link."), true));
  }
  return rows;
}

// Every row here is optional. An interface with no router, name servers or lease gives an empty
// list, and the whole section is then dropped.
std::vector<Row> networkRows(const Info& info) {
  std::vector<Row> rows;
  if (info.router)
    rows.push_back(ifRow("router", uiText("Router"), *info.router, std::nullopt,
                         uiText("Where traffic for the rest of the internet goes first."), true));
  if (!info.dnsServers.empty())
    rows.push_back(ifRow("dns", uiText("DNS servers"), ifJoined(info.dnsServers, ", "), std::nullopt,
                         uiText("What turns a name like debian.org into an address."), true));
  if (!info.searchDomains.empty())
    rows.push_back(ifRow("search", uiText("Search domains"), ifJoined(info.searchDomains, ", "), std::nullopt,
                         uiText("Added to short names, so \"printer\" can be found as printer.home.arpa."), true));
  if (info.addressSource)
    rows.push_back(ifRow("source", uiText("Address from"), addressSourceText(*info.addressSource), std::nullopt,
                         uiText("DHCP means the network hands out an address automatically. That's the usual way."),
                         false));
  if (info.dhcpServer)
    rows.push_back(ifRow("dhcp", uiText("DHCP server"), *info.dhcpServer, std::nullopt,
                         uiText("The device that gave this computer its address, usually your router."), true));
  if (info.leaseEnds)
    rows.push_back(
        ifRow("lease", uiText("Address lease ends"),
              HistoryDates::abbreviatedDateTime(*info.leaseEnds, core::LocalCalendar::current()), std::nullopt,
              uiText("The address is on loan until then. Your computer renews it well before, on its own."), false));
  return rows;
}

// What describes the link itself instead of its addresses. Here too each row depends on its value
// being known.
std::vector<Row> connectionRows(const Info& info) {
  std::vector<Row> rows;
  if (info.macAddress)
    rows.push_back(ifRow("mac", uiText("Hardware address"), *info.macAddress, std::nullopt,
                         uiText("This connection's ID on the local network, also called a MAC address. It never leaves "
                                "your network."),
                         true));
  // A speed is shown only for a working link on real hardware. A figure reported for a link that
  // is down or virtual is passed over.
  if (info.status == Info::Status::connected && info.isHardware() && info.linkSpeed)
    rows.push_back(ifRow("speed", uiText("Link speed"), speedText(*info.linkSpeed), std::nullopt,
                         uiText("How fast this computer and the next device can talk, in bits. Your internet plan may "
                                "be slower."),
                         false));
  if (info.media)
    rows.push_back(
        ifRow("media", uiText("Connection type"), *info.media,
              info.isFullDuplex.value_or(false) ? std::optional(uiText("Sends and receives at once")) : std::nullopt,
              uiText("The standard the link runs at. Autoselect means it agrees on the best one with the "
                     "other end."),
              true));
  if (info.mtu)
    rows.push_back(ifRow("mtu", uiText("Largest packet"),
                         uiText("%@ bytes", core::Formatters::number(static_cast<double>(*info.mtu), 0)), std::nullopt,
                         uiText("The most data sent in one piece, called the MTU. Larger messages are split up."),
                         false));
  return rows;
}

// All or nothing: without counters there are no rows, and with them always the same five, zeros
// included. A zero here is a measured count, not a missing one.
std::vector<Row> trafficRows(const Info& info) {
  if (!info.counters) return {};
  const auto& c = *info.counters;
  return {
      ifRow("received", uiText("Data received"), core::Formatters::bytes(static_cast<double>(c.bytesIn)),
            packetCountText(c.packetsIn),
            uiText("Downloaded over this connection since your computer started, in bytes."), false),
      ifRow("sent", uiText("Data sent"), core::Formatters::bytes(static_cast<double>(c.bytesOut)),
            packetCountText(c.packetsOut),
            uiText("Uploaded over this connection since your computer started, in bytes."), false),
      ifRow(
          "errors", uiText("Errors"), uiText("%@ received, %@ sent", ifInteger(c.errorsIn), ifInteger(c.errorsOut)),
          std::nullopt,
          uiText("Packets that arrived damaged or couldn't be sent. A few are normal; a fast-growing count points to a "
                 "bad link."),
          false),
      ifRow("drops", uiText("Dropped"), ifInteger(c.dropsIn), std::nullopt,
            uiText("Packets that arrived while the computer was too busy to take them."), false),
      ifRow("collisions", uiText("Collisions"), ifInteger(c.collisions), std::nullopt,
            uiText("Two devices talking over each other. Modern links almost never have these."), false),
  };
}

// The order is a contract with `spread`, which finds the sections by position and not by id.
// Moving or adding one means changing both.
std::vector<Section> sections(const Info& info) {
  // The status rows come first and share the section with the addresses.
  auto addresses = statusRows(info);
  for (auto& address : addressRows(info)) addresses.push_back(std::move(address));
  return {{"addresses", uiText("Addresses"), std::move(addresses)},
          {"network", uiText("Network"), networkRows(info)},
          {"connection", uiText("Connection"), connectionRows(info)},
          {"traffic", uiText("Traffic"), trafficRows(info)}};
}

// Places the four sections in columns. Two columns pair addresses with connection and network with
// traffic; three put connection and traffic together in the last; any other count, 0 or 4
// included, gives one column in the original order.
std::vector<std::vector<Section>> spread(std::vector<Section> four, int count) {
  // The positions 0 to 3 are read below, so a list of another length gives no columns at all.
  if (four.size() != 4) return {};
  auto& a = four[0];
  auto& n = four[1];
  auto& c = four[2];
  auto& t = four[3];
  std::vector<std::vector<Section>> spread;
  if (count == 2)
    spread = {{std::move(a), std::move(c)}, {std::move(n), std::move(t)}};
  else if (count == 3)
    spread = {{std::move(a)}, {std::move(n)}, {std::move(c), std::move(t)}};
  else
    spread = {{std::move(a), std::move(n), std::move(c), std::move(t)}};
  // Empty sections go only after the placing, so the others stay with their intended partners. A
  // column left with nothing goes too, so the result can be shorter than `count`: with 3 asked for
  // and no network rows, two columns remain.
  std::vector<std::vector<Section>> kept;
  for (auto& column : spread) {
    std::vector<Section> sections;
    for (auto& section : column)
      if (!section.rows.empty()) sections.push_back(std::move(section));
    if (!sections.empty()) kept.push_back(std::move(sections));
  }
  return kept;
}

std::vector<std::vector<Section>> columns(const Info& info, int count) { return spread(sections(info), count); }

// All flags share one row: the plain words are its value and the system's names its help, both in
// the same order so they can be matched. Without flags there is no row, not an empty one.
std::vector<Row> flagRows(const Info& info) {
  if (info.flags.empty()) return {};
  std::vector<std::string> words;
  std::vector<std::string> names;
  for (const auto flag : info.flags) {
    words.push_back(flagWords(flag));
    names.emplace_back(core::toString(flag));
  }
  return {ifRow("flags", uiText("Abilities"), ifJoined(words, " \u00B7 "), std::nullopt, ifJoined(names, ", "), false)};
}

std::string title(const Info& info) {
  // A name the interface brings along wins over the general word for its kind.
  if (info.displayName) return *info.displayName;
  switch (info.kind) {
    case Kind::wifi:
      return uiText("Wi-Fi");
    case Kind::ethernet:
      return uiText("Ethernet");
    case Kind::thunderbolt:
      return uiText("Thunderbolt");
    case Kind::bridge:
      return uiText("Bridge");
    case Kind::loopback:
      return uiText("This computer");
    case Kind::tunnel:
      return uiText("Tunnel");
    case Kind::airDrop:
      return uiText("Wi-Fi Direct");
    case Kind::lowLatency:
      return uiText("Low-latency Wi-Fi");
    case Kind::wifiAware:
      return uiText("Wi-Fi Aware");
    case Kind::accessPoint:
      return uiText("Wi-Fi sharing");
    case Kind::privateLink:
      return uiText("Private link");
    case Kind::virtualMachine:
      return uiText("Virtual machine");
    case Kind::other:
      return uiText("Other");
  }
  return uiText("Other");
}

// Longer than `title` and independent of any one interface, since it takes only the kind. Two of
// the sentences have the system's name filled in when they are made.
std::string explanation(Kind kind) {
  switch (kind) {
    case Kind::wifi:
      return uiText("This computer's Wi-Fi.");
    case Kind::ethernet:
      return uiText("A wired connection, through an Ethernet port or adapter.");
    case Kind::thunderbolt:
      return uiText("A Thunderbolt port. It carries a network when it's cabled to another computer.");
    case Kind::bridge:
      return uiText("Joins other ports into one network. Virtual machines and containers reach the network through one.");
    case Kind::loopback:
      return uiText("This computer talking to itself. Apps use it to reach servers running on the same computer.");
    case Kind::tunnel:
      return uiText("Carries traffic wrapped inside another connection. VPNs use these, and so does %@ itself.",
                    core::systemName());
    case Kind::airDrop:
      return uiText("A direct Wi-Fi link between nearby devices, without a network (Wi-Fi Direct).");
    case Kind::lowLatency:
      return uiText("A Wi-Fi link kept for things that can't wait.");
    case Kind::wifiAware:
      return uiText("Lets nearby devices find each other and connect directly, without a network.");
    case Kind::accessPoint:
      return uiText("Used when this computer shares its connection with other devices over Wi-Fi.");
    case Kind::privateLink:
      return uiText("A private link %@ uses with a device connected over USB or Thunderbolt.", core::systemName());
    case Kind::virtualMachine:
      return uiText("The network of a virtual machine or container on this computer.");
    case Kind::other:
      return uiText("A network connection of another kind.");
  }
  return uiText("A network connection of another kind.");
}

// Gives the name of a drawing, not text to show, so it isn't translated. Some kinds share one,
// such as `airDrop` and `lowLatency`, so a kind can't be told from its symbol alone.
std::string symbol(Kind kind) {
  switch (kind) {
    case Kind::wifi:
      return "wifi";
    case Kind::ethernet:
      return "cable.connector";
    case Kind::thunderbolt:
      return "bolt";
    case Kind::bridge:
      return "point.3.connected.trianglepath.dotted";
    case Kind::loopback:
      return "arrow.triangle.2.circlepath";
    case Kind::tunnel:
      return "lock.shield";
    case Kind::airDrop:
      return "dot.radiowaves.left.and.right";
    case Kind::lowLatency:
      return "dot.radiowaves.left.and.right";
    case Kind::wifiAware:
      return "wifi";
    case Kind::accessPoint:
      return "personalhotspot";
    case Kind::privateLink:
      return "link";
    case Kind::virtualMachine:
      return "desktopcomputer";
    case Kind::other:
      return "network";
  }
  return "network";
}

}  // namespace ombrelith::ui::NetworkInterfaceText
