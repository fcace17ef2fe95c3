/*
 * Checks how signal strength and noise become a quality grade, and that equality and hashing of
 * the details include the nested Wi-Fi figures.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "Core/Network/NetworkDetails.h"
#include "Testing/RecordChecks.h"

namespace ombrelith::core {
namespace network_details_tests {

using Quality = NetworkDetails::SignalQuality;

TEST(NetworkDetails, SignalQualityByStrengthAndMargin) {
  struct Case {
    std::int64_t rssi, noise;
    Quality expected;
  };
  // Strength and margin must both reach a row: -55 with 25, -67 with 20, -75 with 10. So -68 over
  // -100 is just fair despite a margin of 32. Noise of zero or above counts as missing, otherwise
  // -40 with noise 5 would have a margin of -45 and be weak.
  const Case cases[] = {
      {-50, -90, Quality::excellent},  // margin 40
      {-50, -72, Quality::good},       // margin 22
      {-50, -62, Quality::fair},       // margin 12
      {-50, -55, Quality::weak},       // margin 5
      {-55, -80, Quality::excellent},  // both thresholds met exactly
      {-55, -79, Quality::good},       // margin 24 falls a row
      {-67, -87, Quality::good},
      {-68, -100, Quality::fair},
      {-75, -85, Quality::fair},
      {-76, -100, Quality::weak},
      // No noise figure: strength alone.
      {-55, 0, Quality::excellent},
      {-67, 0, Quality::good},
      {-75, 0, Quality::fair},
      {-76, 0, Quality::weak},
      {-40, 5, Quality::excellent},
      // Absurd figures saturate rather than overflow.
      {INT64_MAX, INT64_MIN, Quality::excellent},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NetworkDetails::quality(c.rssi, c.noise), c.expected) << c.rssi << " / " << c.noise;
}

TEST(NetworkDetails, EqualityCoversTheWiFiFigures) {
  NetworkDetails a{"en0", "Home", "192.168.1.20", "192.168.1.1",
                   NetworkDetails::WiFi{-60, -90, 866.7, 36, NetworkDetails::Band::ghz5}};
  auto b = a;
  EXPECT_EQ(a, b);
  testing::expectEveryFieldCounts(a);
  b.wifi->channel = 40;
  EXPECT_NE(a, b);
  auto wired = a;
  wired.wifi.reset();
  EXPECT_NE(a, wired);
  // The second a is a duplicate, so four entries leave three.
  std::unordered_set<NetworkDetails> set{a, b, wired, a};
  EXPECT_EQ(set.size(), 3u);
}

}  // namespace network_details_tests
}  // namespace ombrelith::core
