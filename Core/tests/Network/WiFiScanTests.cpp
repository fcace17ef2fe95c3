/*
 * Checks the channel arithmetic behind Wi-Fi scans and the value types that carry a scan's result.
 * Band, channel and width decide which 20 MHz channels form a block, the block gives a span in
 * MHz, and two channels of one band overlap when their spans do. The last test wraps a whole scan
 * in a reading and checks that equality and hashing follow its contents.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "Core/Network/WiFiScan.h"

namespace ombrelith::core {
namespace wifi_scan_tests {

using Band = NetworkDetails::Band;
using Span = std::pair<std::int64_t, std::int64_t>;

WiFiChannelInfo ch(int channel, Band band, int width = 20) { return WiFiChannelInfo{channel, band, width}; }

TEST(WiFiChannelInfo, ChannelTables) {
  const auto& runs = WiFiChannelInfo::fiveGHzRuns();
  EXPECT_EQ(runs[0].size(), 8u);
  EXPECT_EQ(runs[1].size(), 12u);
  EXPECT_EQ(runs[2].size(), 8u);
  EXPECT_EQ(runs[1].front(), 100);
  EXPECT_EQ(runs[1].back(), 144);
  EXPECT_EQ(runs[2].back(), 177);
  // Channels 1 to 233 in steps of four make 59. That is not a multiple of four, so the last 80 MHz
  // block holds only three channels.
  EXPECT_EQ(WiFiChannelInfo::sixGHzChannels().size(), 59u);
  EXPECT_EQ(WiFiChannelInfo::sixGHzChannels().back(), 233);
}

TEST(WiFiChannelInfo, BlocksAndSpans) {
  struct Case {
    WiFiChannelInfo channel;
    std::vector<int> block;
    Span span;
  };
  // On 5 and 6 GHz the span reaches 10 MHz beyond the outer centres: channels 36 to 48 are centred
  // on 5180 to 5240, hence 5170 to 5250. Blocks are counted from the start of a run, so 132 at 160
  // MHz gets only the four channels left after 100 to 128. Channel 34 is in no run and stands
  // alone, and widths below 20 count as 20. On 2.4 GHz the block stays one channel, with 11 MHz
  // either side of the centre, or 31 at 40 MHz.
  const Case cases[] = {
      {ch(1, Band::ghz2), {1}, {2401, 2423}},
      {ch(6, Band::ghz2), {6}, {2426, 2448}},
      {ch(5, Band::ghz2), {5}, {2421, 2443}},
      {ch(13, Band::ghz2), {13}, {2461, 2483}},
      {ch(14, Band::ghz2), {14}, {2473, 2495}},
      {ch(6, Band::ghz2, 40), {6}, {2406, 2468}},
      {ch(44, Band::ghz5, 80), {36, 40, 44, 48}, {5170, 5250}},
      {ch(36, Band::ghz5, 80), {36, 40, 44, 48}, {5170, 5250}},
      {ch(52, Band::ghz5), {52}, {5250, 5270}},
      {ch(132, Band::ghz5, 160), {132, 136, 140, 144}, {5650, 5730}},
      {ch(149, Band::ghz5, 160), {149, 153, 157, 161, 165, 169, 173, 177}, {5735, 5895}},
      {ch(40, Band::ghz5, 40), {36, 40}, {5170, 5210}},
      {ch(34, Band::ghz5, 40), {34}, {5160, 5180}},
      {ch(37, Band::ghz6, 160), {33, 37, 41, 45, 49, 53, 57, 61}, {6105, 6265}},
      {ch(233, Band::ghz6, 80), {225, 229, 233}, {7065, 7125}},  // cut short at the end of the run
      {ch(44, Band::ghz5, 10), {44}, {5210, 5230}},
      {ch(44, Band::ghz5, 0), {44}, {5210, 5230}},
      {ch(44, Band::ghz5, -40), {44}, {5210, 5230}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.channel.channel) + " at " + std::to_string(c.channel.widthMHz));
    EXPECT_EQ(c.channel.block(), c.block);
    EXPECT_EQ(c.channel.span(), c.span);
  }
}

TEST(WiFiChannelInfo, Overlap) {
  struct Case {
    WiFiChannelInfo a, b;
    bool overlaps;
  };
  // The end of a span is exclusive: channel 5 starts at 2421, below channel 1's end at 2423, but
  // 52 starts at 5250 just where 36 at 80 MHz ends.
  const Case cases[] = {
      {ch(1, Band::ghz2), ch(6, Band::ghz2), false},
      {ch(1, Band::ghz2), ch(5, Band::ghz2), true},
      {ch(13, Band::ghz2), ch(14, Band::ghz2), true},
      {ch(6, Band::ghz2, 40), ch(1, Band::ghz2), true},
      {ch(6, Band::ghz2, 40), ch(11, Band::ghz2), true},
      {ch(36, Band::ghz5, 80), ch(52, Band::ghz5), false},  // they only touch
      {ch(36, Band::ghz5, 80), ch(48, Band::ghz5), true},
      {ch(36, Band::ghz5), ch(36, Band::ghz5), true},
      {ch(149, Band::ghz5, 160), ch(177, Band::ghz5), true},
      // Different bands never overlap, whatever the figures: 5 GHz 191 and 6 GHz 1 are both 5955 MHz.
      {ch(191, Band::ghz5), ch(1, Band::ghz6), false},
      {ch(6, Band::ghz2), ch(6, Band::ghz6), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a.overlaps(c.b), c.overlaps) << c.a.channel << " / " << c.b.channel;
    // Overlap must not depend on which channel asks.
    EXPECT_EQ(c.b.overlaps(c.a), c.overlaps) << c.b.channel << " / " << c.a.channel;
  }
}

TEST(WiFiScan, ReadingsAndEquality) {
  WiFiScan scan{dateFromReference(800000000), ch(36, Band::ghz5, 80), -55,
                {NearbyNetwork{ch(36, Band::ghz5, 80), -60}, NearbyNetwork{ch(6, Band::ghz2), -70}},
                {ch(36, Band::ghz5), ch(40, Band::ghz5)}};
  const auto reading = WiFiScanReading::scanned(scan);
  ASSERT_NE(reading.scan(), nullptr);
  EXPECT_EQ(*reading.scan(), scan);
  EXPECT_EQ(WiFiScanReading::notJoined(), WiFiScanReading::notJoined());
  EXPECT_NE(WiFiScanReading::notJoined(), WiFiScanReading::failed());
  EXPECT_EQ(WiFiScanReading::failed().scan(), nullptr);

  auto other = scan;
  other.heard[1].rssi = -71;
  EXPECT_NE(WiFiScanReading::scanned(other), reading);
  // Starting again from the original leaves the allowed set as the only difference.
  other = scan;
  other.allowed.insert(ch(44, Band::ghz5));
  EXPECT_NE(other, scan);
  // The second entry equals the first, so four entries must leave three.
  std::unordered_set<WiFiScanReading> set{reading, WiFiScanReading::scanned(scan), WiFiScanReading::failed(),
                                          WiFiScanReading::notJoined()};
  EXPECT_EQ(set.size(), 3u);
}

}  // namespace wifi_scan_tests
}  // namespace ombrelith::core
