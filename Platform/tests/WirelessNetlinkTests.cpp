/*
 * Checks the parsers for the kernel's nl80211 answers without needing a Wi-Fi card. Small builders
 * lay out netlink attributes byte by byte, tests combine them into messages, and the parsers must
 * return the expected records or none for malformed input. Information elements, the byte lists
 * access points broadcast, are tested both inside a scan result and on their own. Two live tests
 * at the end query the real kernel and sound server and only print what they find.
 */
#include <gtest/gtest.h>
#include <linux/nl80211.h>

#include <chrono>
#include <cstring>
#include <iostream>

#include "Platform/SoundServerCapture.h"
#include "Platform/WirelessNetlink.h"

namespace ombrelith::platform {
namespace wireless_netlink_tests {

using Bytes = std::vector<std::uint8_t>;

// Netlink attributes as the kernel lays them out: length, type, payload,
// padded to four bytes.
Bytes attribute(std::uint16_t type, const Bytes& payload) {
  Bytes out(4);
  // The length covers the four header bytes and the payload but not the padding: "wlp2s0" with its
  // terminator is 7 bytes, so the length says 11 while the attribute takes up 12.
  const auto length = static_cast<std::uint16_t>(4 + payload.size());
  std::memcpy(out.data(), &length, 2);
  std::memcpy(out.data() + 2, &type, 2);
  out.insert(out.end(), payload.begin(), payload.end());
  // Rounds up to a multiple of four, so that the next attribute starts where the reader looks for
  // it.
  out.resize((out.size() + 3) & ~std::size_t{3});
  return out;
}
Bytes u32Value(std::uint32_t value) {
  Bytes out(4);
  // Copied in the machine's own byte order, which is how netlink passes these numbers.
  std::memcpy(out.data(), &value, 4);
  return out;
}
Bytes u32Attribute(std::uint16_t type, std::uint32_t value) { return attribute(type, u32Value(value)); }
// Nested attributes carry the kernel's nesting flag, which the reader must strip.
Bytes nested(std::uint16_t type, std::initializer_list<Bytes> members) {
  // Members are already padded, so they can be joined directly and remain aligned inside the outer
  // attribute.
  Bytes payload;
  for (const auto& member : members) payload.insert(payload.end(), member.begin(), member.end());
  return attribute(type | 0x8000, payload);
}
Bytes joinedBytes(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// An HT operation element: ID 61, 22 bytes, primary channel 36. The 0x05 holds the secondary
// channel's position in its low two bits (1, above) and the flag for widths over 20 MHz in bit 2;
// both are needed for 40 MHz.
const Bytes htForty = {61, 22, 36, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// A VHT operation element: ID 192, 5 bytes, width code 1, then the first centre channel 42 and a
// second of 0, which means a plain 80 MHz channel.
const Bytes vhtEighty = {192, 5, 1, 42, 0, 0, 0};

TEST(WirelessNetlink, InterfaceAttributes) {
  const auto message = joinedBytes(
      {u32Attribute(NL80211_ATTR_IFINDEX, 3), attribute(NL80211_ATTR_IFNAME, {'w', 'l', 'p', '2', 's', '0', 0}),
       u32Attribute(NL80211_ATTR_WIPHY, 1), u32Attribute(NL80211_ATTR_IFTYPE, NL80211_IFTYPE_STATION),
       u32Attribute(NL80211_ATTR_WIPHY_FREQ, 5180), u32Attribute(NL80211_ATTR_CHANNEL_WIDTH, NL80211_CHAN_WIDTH_80)});
  // The width arrives as an enumeration code and is stored in MHz, hence 80 in the last place.
  EXPECT_EQ(parseWirelessInterface(message), (WirelessInterface{3, "wlp2s0", 1, NL80211_IFTYPE_STATION, 5180, 80}));

  // An interface that has joined nothing has no channel.
  const auto idle = joinedBytes({u32Attribute(NL80211_ATTR_IFINDEX, 4), u32Attribute(NL80211_ATTR_IFTYPE, 2)});
  // The type 2 is NL80211_IFTYPE_STATION. Absent name and wiphy become "" and 0, while channel and
  // width stay empty, so "no channel" cannot be mistaken for a figure.
  EXPECT_EQ(parseWirelessInterface(idle), (WirelessInterface{4, "", 0, 2, std::nullopt, std::nullopt}));

  // Malformed: an attribute whose length runs past the message ends the walk
  // (the index behind it is not reached), as does a length below the header's.
  auto overlong = joinedBytes({u32Attribute(NL80211_ATTR_WIPHY, 1), u32Attribute(NL80211_ATTR_IFINDEX, 3)});
  // Changes the first length to claim 200 bytes in a message of 16.
  overlong[0] = 200;
  EXPECT_FALSE(parseWirelessInterface(overlong));
  auto tiny = u32Attribute(NL80211_ATTR_IFINDEX, 3);
  // On a little-endian machine this makes the length 2, less than the header itself; a walk that
  // trusted it would not advance properly.
  tiny[0] = 2;
  EXPECT_FALSE(parseWirelessInterface(tiny));
  EXPECT_FALSE(parseWirelessInterface(Bytes{}));
  // A name without its terminator and a two-byte index.
  EXPECT_EQ(parseWirelessInterface(
                joinedBytes({attribute(NL80211_ATTR_IFNAME, {'w', 'l'}), attribute(NL80211_ATTR_IFINDEX, {1, 0}),
                             u32Attribute(NL80211_ATTR_IFINDEX, 9)})),
            (WirelessInterface{9, "wl", 0, 0, std::nullopt, std::nullopt}));
}

TEST(WirelessNetlink, ScanResultAttributes) {
  const auto joined =
      nested(NL80211_ATTR_BSS, {attribute(NL80211_BSS_BSSID, {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}),
                                u32Attribute(NL80211_BSS_FREQUENCY, 5180),
                                u32Attribute(NL80211_BSS_SIGNAL_MBM, static_cast<std::uint32_t>(-5200)),
                                u32Attribute(NL80211_BSS_STATUS, NL80211_BSS_STATUS_ASSOCIATED),
                                attribute(NL80211_BSS_INFORMATION_ELEMENTS, joinedBytes({htForty, vhtEighty}))});
  const auto message =
      joinedBytes({u32Attribute(NL80211_ATTR_GENERATION, 7), u32Attribute(NL80211_ATTR_IFINDEX, 3), joined});
  // -5200 hundredths of a dBm become -52, and the VHT element's 80 MHz wins over the HT element's
  // 40. The generation and index in front of the BSS block are passed over.
  EXPECT_EQ(parseWirelessBss(message), (WirelessBss{{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, 5180, -52, 80, true}));

  // A driver reporting 0-100 rather than mBm; authenticated is not joined.
  const auto unspecified =
      nested(NL80211_ATTR_BSS, {u32Attribute(NL80211_BSS_FREQUENCY, 2437), attribute(NL80211_BSS_SIGNAL_UNSPEC, {70}),
                                u32Attribute(NL80211_BSS_STATUS, NL80211_BSS_STATUS_AUTHENTICATED),
                                attribute(NL80211_BSS_INFORMATION_ELEMENTS, htForty)});
  // Without a BSSID the address stays all zero, and the HT element alone gives 40 MHz. The
  // unitless strength 70 is turned into -50 dBm.
  EXPECT_EQ(parseWirelessBss(unspecified), (WirelessBss{{}, 2437, -50, 40, false}));

  // A hostile signal is kept within a radio's range.
  const auto loud = nested(
      NL80211_ATTR_BSS, {u32Attribute(NL80211_BSS_FREQUENCY, 2412), u32Attribute(NL80211_BSS_SIGNAL_MBM, 0x7fffffff)});
  // 0x7fffffff hundredths would be over 21 million dBm; the result stops at 0.
  EXPECT_EQ(parseWirelessBss(loud)->signalDbm, 0);

  // Malformed: no frequency, a short frequency, no BSS block at all.
  EXPECT_FALSE(parseWirelessBss(nested(NL80211_ATTR_BSS, {u32Attribute(NL80211_BSS_SIGNAL_MBM, 0)})));
  // The two bytes would read as 5180 in little-endian order, but a frequency must have four, so
  // the block is refused.
  EXPECT_FALSE(parseWirelessBss(nested(NL80211_ATTR_BSS, {attribute(NL80211_BSS_FREQUENCY, {0x3c, 0x14})})));
  EXPECT_FALSE(parseWirelessBss(u32Attribute(NL80211_ATTR_IFINDEX, 3)));
}

TEST(WirelessNetlink, WidthsFromInformationElements) {
  // HE operation with the 6 GHz operation information present (bit 17):
  // parameters, colour, rates, then primary 37, control 3, centres 39 and 47.
  const Bytes he160 = {255, 12, 36, 0, 0, 0x02, 0, 0, 0, 37, 3, 39, 47, 0};
  // Centres 39 and 71 are 32 channels apart, so they are two separate 80 MHz blocks; in the
  // element above, 39 and 47 are 8 apart, which marks one 160 MHz channel.
  const Bytes he80plus80 = {255, 12, 36, 0, 0, 0x02, 0, 0, 0, 37, 3, 39, 71, 0};
  struct Case {
    const char* name;
    Bytes elements;
    int width;
  };
  // The VHT cases follow the same distance rule: centres 42 and 50 differ by 8 and give 160, 42
  // and 106 differ by 64 and give 80. An element that claims more bytes than remain is not used,
  // but widths found before it stand, so a lone ID byte after the HT element still leaves 40. With
  // nothing usable the answer is 20.
  const Case cases[] = {
      {"none", {}, 20},
      {"ssid only", {0, 4, 'h', 'o', 'm', 'e'}, 20},
      {"HT 40", htForty, 40},
      {"HT secondary offset without the 40 MHz flag", {61, 3, 6, 0x01, 0}, 20},
      {"VHT 80 over HT 40", joinedBytes({htForty, vhtEighty}), 80},
      {"VHT 160 from its centres", {192, 3, 1, 42, 50}, 160},
      {"VHT 80+80 as one block of 80", {192, 3, 1, 42, 106}, 80},
      {"VHT 0 leaves HT's answer", joinedBytes({htForty, Bytes{192, 3, 0, 0, 0}}), 40},
      {"HE 6 GHz 160", he160, 160},
      {"HE 6 GHz 80+80", he80plus80, 80},
      {"HE without 6 GHz information", {255, 7, 36, 0, 0, 0, 0, 0, 0}, 20},
      {"HE cut before its 6 GHz information", {255, 9, 36, 0, 0, 0x02, 0, 0, 0, 37, 3}, 20},
      {"element longer than the list", {61, 40, 6, 0x05}, 20},
      {"a lone id byte", joinedBytes({htForty, Bytes{192}}), 40},
  };
  for (const auto& c : cases) EXPECT_EQ(widthFromElements(c.elements), c.width) << c.name;
  EXPECT_EQ(widthFromCode(NL80211_CHAN_WIDTH_20_NOHT), 20);
  EXPECT_EQ(widthFromCode(NL80211_CHAN_WIDTH_160), 160);
  // An unknown code gives none rather than a default, unlike the element lists above.
  EXPECT_FALSE(widthFromCode(999));
}

TEST(WirelessNetlink, StationSignal) {
  const auto station = [](std::initializer_list<Bytes> members) {
    return joinedBytes({u32Attribute(NL80211_ATTR_IFINDEX, 3), nested(NL80211_ATTR_STA_INFO, members)});
  };
  // The kernel sends the signal as one signed byte; -48 travels as 208.
  const auto signed8 = [](int dbm) { return Bytes{static_cast<std::uint8_t>(static_cast<std::int8_t>(dbm))}; };
  // The latest signal wins over the average even though the average comes first in the message;
  // the next check shows the average used when it is alone.
  EXPECT_EQ(parseStationSignal(station({attribute(NL80211_STA_INFO_SIGNAL_AVG, signed8(-50)),
                                        attribute(NL80211_STA_INFO_SIGNAL, signed8(-48))})),
            -48);
  EXPECT_EQ(parseStationSignal(station({attribute(NL80211_STA_INFO_SIGNAL_AVG, signed8(-61))})), -61);
  EXPECT_FALSE(parseStationSignal(station({attribute(NL80211_STA_INFO_SIGNAL, signed8(0))}))) << "0 dBm is no figure";
  // An attribute without its one byte of payload must not be read as a value.
  EXPECT_FALSE(parseStationSignal(station({attribute(NL80211_STA_INFO_SIGNAL, {})})));
  EXPECT_FALSE(parseStationSignal(u32Attribute(NL80211_ATTR_IFINDEX, 3)));
}

TEST(WirelessNetlink, WiphyFrequenciesLeaveDisabledOnesOut) {
  const auto frequency = [](std::uint32_t megahertz, bool disabled) {
    Bytes members = u32Attribute(NL80211_FREQUENCY_ATTR_FREQ, megahertz);
    // The disabled mark is a flag: it has no payload, and its presence alone counts.
    if (disabled) members = joinedBytes({members, attribute(NL80211_FREQUENCY_ATTR_DISABLED, {})});
    // Each entry has index 0 plus the nesting flag, so the parser must tell entries apart by
    // position, not by index.
    return attribute(0x8000, members);
  };
  const auto band = [](std::uint16_t index, std::initializer_list<Bytes> frequencies) {
    return nested(index, {nested(NL80211_BAND_ATTR_FREQS, frequencies)});
  };
  // The frequencies lie four levels deep: the list of bands, one band, its list of frequencies,
  // one frequency. The disabled 2484 must be missing from the result, and the order of the rest is
  // kept across bands.
  const auto message = joinedBytes(
      {u32Attribute(NL80211_ATTR_WIPHY, 1), attribute(NL80211_ATTR_WIPHY_NAME, {'p', 'h', 'y', '1', 0}),
       nested(NL80211_ATTR_WIPHY_BANDS, {band(NL80211_BAND_2GHZ, {frequency(2412, false), frequency(2484, true)}),
                                         band(NL80211_BAND_5GHZ, {frequency(5180, false), frequency(5500, false)})})});
  std::vector<std::uint32_t> frequencies;
  // The return value is the wiphy's index, while the frequencies go into the caller's vector; this
  // lets one vector collect the parts of an answer split over several messages.
  EXPECT_EQ(parseWiphyFrequencies(message, frequencies), 1u);
  EXPECT_EQ(frequencies, (std::vector<std::uint32_t>{2412, 5180, 5500}));

  // A split message without bands adds nothing; one without an index has none.
  frequencies.clear();
  EXPECT_EQ(parseWiphyFrequencies(u32Attribute(NL80211_ATTR_WIPHY, 2), frequencies), 2u);
  EXPECT_TRUE(frequencies.empty());
  EXPECT_FALSE(parseWiphyFrequencies(nested(NL80211_ATTR_WIPHY_BANDS, {}), frequencies));
}

// This machine's own Wi-Fi, through the kernel.
TEST(WirelessNetlinkLive, AnswersOnThisMachine) {
  const auto start = std::chrono::steady_clock::now();
  // Nothing is asserted about the answer, since a machine without Wi-Fi is a valid place to run
  // this; the test shows that the call returns, and how long it took.
  const auto state = readWirelessState();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A successful answer may still lack an interface or a joined network, so each is checked before
  // it is printed.
  if (state)
    std::cout << "nl80211: interface " << (state->interface ? state->interface->name : "-") << ", joined "
              << (state->joined ? "yes" : "no") << ", " << state->heard.size() << " heard, "
              << state->allowedFrequenciesMHz.size() << " allowed frequencies";
  else
    std::cout << "nl80211: "
              << (state.error() == WirelessError::unavailable   ? "unavailable"
                  : state.error() == WirelessError::noInterface ? "no station interface"
                                                                : "failed");
  std::cout << ", " << took << " s\n";
}

// This machine's sound server, if it runs one.
TEST(SoundServerCaptureLive, AnswersOnThisMachine) {
  const auto start = std::chrono::steady_clock::now();
  const auto recording = soundServerCaptureRunning();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Three outcomes: the outer check tells whether the server answered at all, and only then is the
  // contained yes or no read.
  std::cout << "sound server: "
            << (!recording   ? "no answer"
                : *recording ? "recording"
                             : "not recording")
            << ", " << took << " s\n";
}

}  // namespace wireless_netlink_tests
}  // namespace ombrelith::platform
