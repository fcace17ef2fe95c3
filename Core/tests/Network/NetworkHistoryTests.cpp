/*
 * Checks the stored form of network changes and Wi-Fi readings, together with the names of the
 * network kinds. Values go out as JSON text with a fixed key order and must come back equal,
 * optional keys may be missing or null, and a missing or mistyped required key makes the whole
 * decode fail. Raw texts are what gets stored, while titles are what gets shown.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/Localized.h"
#include "Core/Network/NetworkHistory.h"

namespace ombrelith::core {
namespace network_history_tests {

TEST(NetworkKind, RawTextsTitlesAndOrder) {
  const auto all = allCases<NetworkKind>();
  ASSERT_EQ(all.size(), 8u);
  EXPECT_EQ(all.front(), NetworkKind::wifi);
  EXPECT_EQ(all.back(), NetworkKind::asleep);
  EXPECT_EQ(toString(NetworkKind::hotspot), "hotspot");
  // Raw texts match exactly, including case, so neither a title nor a near spelling is accepted as
  // a kind.
  EXPECT_EQ(fromString<NetworkKind>("vpn"), NetworkKind::vpn);
  EXPECT_EQ(fromString<NetworkKind>("VPN"), std::nullopt);
  EXPECT_EQ(fromString<NetworkKind>("wi-fi"), std::nullopt);

  EXPECT_EQ(title(NetworkKind::wifi), "Wi-Fi");
  EXPECT_EQ(title(NetworkKind::ethernet), "Ethernet");
  EXPECT_EQ(title(NetworkKind::vpn), "VPN");
  // Translated titles are compared through the same lookup, so these checks do not depend on the
  // language in use.
  EXPECT_EQ(title(NetworkKind::offline), localized("Offline"));
  EXPECT_EQ(title(NetworkKind::hotspot), localized("Metered connection"));
  EXPECT_EQ(title(NetworkKind::other), localized("Other network"));
}

TEST(NetworkChange, Coding) {
  const NetworkChange withInterface{dateFromReference(725000000), NetworkKind::wifi, "en0"};
  // Whole seconds are written without a fraction, and an empty interface leaves its key out
  // instead of writing null.
  EXPECT_EQ(json::encodeText(withInterface), R"({"at":725000000,"kind":"wifi","interface":"en0"})");
  const NetworkChange asleep{dateFromReference(725000060.5), NetworkKind::asleep, std::nullopt};
  EXPECT_EQ(json::encodeText(asleep), R"({"at":725000060.5,"kind":"asleep"})");
  EXPECT_EQ(json::decodeText<NetworkChange>(json::encodeText(withInterface)), withInterface);
  EXPECT_EQ(json::decodeText<NetworkChange>(json::encodeText(asleep)), asleep);

  // An unknown key is ignored and a missing interface reads as none; neither makes the decode
  // fail.
  auto twoKeys = json::decodeText<NetworkChange>(R"({"at":725000000,"kind":"wifi","extra":1})");
  ASSERT_TRUE(twoKeys);
  EXPECT_EQ(twoKeys->interface, std::nullopt);
  EXPECT_EQ(json::decodeText<NetworkChange>(R"({"at":1,"kind":"wifi","interface":null})")->interface, std::nullopt);

  // These cover a wrong-case kind, an unknown kind, each required key missing, and wrong types. A
  // wrong type in the optional interface also fails rather than reading as none.
  for (const char* bad : {R"({"at":1,"kind":"WiFi"})", R"({"at":1,"kind":"bluetooth"})", R"({"kind":"wifi"})",
                          R"({"at":1})", R"({"at":"1","kind":"wifi"})", R"({"at":1,"kind":"wifi","interface":0})"})
    EXPECT_FALSE(json::decodeText<NetworkChange>(bad)) << bad;
}

TEST(WiFiReading, CodingAndMargin) {
  const WiFiReading reading{dateFromReference(725000000), -60, -90, 866.5, 36};
  EXPECT_EQ(json::encodeText(reading),
            R"({"at":725000000,"rssi":-60,"noise":-90,"transmitRate":866.5,"channel":36})");
  EXPECT_EQ(json::decodeText<WiFiReading>(json::encodeText(reading)), reading);
  // The margin is signal minus noise: -60 - (-90) = 30.
  EXPECT_EQ(reading.snr(), 30);

  auto noChannel = json::decodeText<WiFiReading>(R"({"at":0,"rssi":-60,"noise":-90,"transmitRate":144})");
  ASSERT_TRUE(noChannel);
  EXPECT_EQ(noChannel->channel, std::nullopt);
  EXPECT_EQ(json::decodeText<WiFiReading>(R"({"at":0,"rssi":-60,"noise":-90,"transmitRate":144,"channel":null})")
                ->channel,
            std::nullopt);

  // Strength must be a whole number, so -60.5 is refused, not rounded, although the transmit rate
  // may have a fraction.
  for (const char* bad : {R"({"at":0,"rssi":-60,"transmitRate":144})", R"({"at":0,"noise":-90,"transmitRate":144})",
                          R"({"at":0,"rssi":-60,"noise":-90})", R"({"rssi":-60,"noise":-90,"transmitRate":1})",
                          R"({"at":0,"rssi":-60.5,"noise":-90,"transmitRate":1})",
                          R"({"at":0,"rssi":-60,"noise":-90,"transmitRate":"fast"})"})
    EXPECT_FALSE(json::decodeText<WiFiReading>(bad)) << bad;

  // Figures at the 64-bit limits saturate instead of overflowing.
  EXPECT_EQ((WiFiReading{{}, INT64_MAX, -1, 0, {}}.snr()), INT64_MAX);
  // Subtracting 1 from the smallest value would overflow, which is undefined for signed integers,
  // so the result stays at the limit.
  EXPECT_EQ((WiFiReading{{}, INT64_MIN, 1, 0, {}}.snr()), INT64_MIN);
}

TEST(NetworkHistory, EqualityAndHashing) {
  const NetworkChange a{dateFromReference(1), NetworkKind::ethernet, "en7"};
  const NetworkChange b{dateFromReference(1), NetworkKind::ethernet, std::nullopt};
  EXPECT_NE(a, b);
  std::unordered_set<NetworkChange> changes{a, b, a};
  EXPECT_EQ(changes.size(), 2u);
  const WiFiReading r{dateFromReference(1), -60, -90, 100, std::nullopt};
  auto withChannel = r;
  withChannel.channel = 1;
  // The two readings differ just in having a channel, so they must stay separate entries while the
  // repeated one is merged.
  std::unordered_set<WiFiReading> readings{r, withChannel, r};
  EXPECT_EQ(readings.size(), 2u);
}

}  // namespace network_history_tests
}  // namespace ombrelith::core
