/*
 * Checks how a Wi-Fi scan is judged: how crowded the machine's channel is and whether another one
 * would be better. The machine's own network, heard back in the scan, is taken out first. The rest
 * is split by band and by overlap with the own channel, and signal strengths become weights whose
 * sum is the load. That load sets the level and the margin a suggested channel must meet. The
 * expected values rest on weights of 3, 1 and 0.25, so a changed weight or limit affects several
 * tests.
 */
#include <gtest/gtest.h>

#include "Core/Network/WiFiCrowding.h"
#include "Testing/RecordChecks.h"

namespace ombrelith::core {
namespace wifi_crowding_tests {

using Band = NetworkDetails::Band;
using Level = WiFiCrowding::Level;
using Load = WiFiCrowding::ChannelLoad;

WiFiChannelInfo ch(int channel, Band band = Band::ghz2, int width = 20) { return {channel, band, width}; }
NearbyNetwork net(int channel, int rssi, Band band = Band::ghz2, int width = 20) { return {ch(channel, band, width), rssi}; }

// An empty allowed set means no restriction, not that no channel may be used.
WiFiScan scan(WiFiChannelInfo own, int ownRSSI, std::vector<NearbyNetwork> heard, std::set<WiFiChannelInfo> allowed = {}) {
  return WiFiScan{dateFromReference(800000000), own, ownRSSI, std::move(heard), std::move(allowed)};
}

std::vector<int> channelsOf(const std::vector<WiFiChannelInfo>& list) {
  std::vector<int> out;
  for (const auto& c : list) out.push_back(c.channel);
  return out;
}

TEST(WiFiCrowding, CrowdedChannelWithASuggestion) {
  // The entry at -52 is 2 dB from the own -50, so it goes and -60 stays. The remaining -60 weighs
  // 3 and -75 weighs 1, which gives load 4 and the level crowded.
  const auto result = WiFiCrowding::analyze(scan(ch(6), -50, {net(6, -52), net(6, -60), net(4, -75)}));
  const WiFiCrowding expected{
      ch(6),
      {net(6, -60)},  // -52 is the machine's own network heard back
      {net(4, -75)},
      Level::crowded,
      {Load{4, 1, -75, false, true}, Load{6, 1, -60, true, false}},
      0,
      11,  // channel 1 carries the channel-4 network (load 1), channel 11 nothing
  };
  EXPECT_EQ(result, expected);
  EXPECT_EQ(WiFiCrowding::load(ch(6), {net(6, -60), net(4, -75)}), 4.0);
  EXPECT_EQ(result.competing(), (std::vector<NearbyNetwork>{net(6, -60), net(4, -75)}));
  EXPECT_EQ(result.loudCount(), 1);
  testing::expectEveryFieldCounts(expected);
}

TEST(WiFiCrowding, OwnEchoIsTheNearestWithinTenDecibels) {
  struct Case {
    const char* what;
    int ownRSSI;
    std::vector<NearbyNetwork> heard;
    std::vector<NearbyNetwork> others;
  };
  // At most one entry is removed. -49 and -51 are both 1 dB from -50, so the first one goes. With
  // -65 and -70 the nearest is 15 dB away, past the limit of 10, and both stay.
  const Case cases[] = {
      {"nearest at 10 dB", -50, {net(6, -62), net(6, -60), net(4, -75)}, {net(6, -62), net(4, -75)}},
      {"nearest at 15 dB", -50, {net(6, -65), net(6, -70)}, {net(6, -65), net(6, -70)}},
      {"a tie goes to the earlier", -50, {net(6, -49), net(6, -51)}, {net(6, -51)}},
      {"width is not compared", -50, {net(6, -50, Band::ghz2, 40), net(1, -50)}, {net(1, -50)}},
      {"another band is never the echo", -50, {net(6, -50, Band::ghz6)}, {net(6, -50, Band::ghz6)}},
      {"nothing on the channel", -50, {net(1, -50)}, {net(1, -50)}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WiFiCrowding::othersHeard(scan(ch(6), c.ownRSSI, c.heard)), c.others) << c.what;

  const auto result = WiFiCrowding::analyze(scan(ch(6), -50, {net(6, -62), net(6, -60), net(4, -75)}));
  EXPECT_EQ(result.sameChannel, (std::vector<NearbyNetwork>{net(6, -62)}));
}

TEST(WiFiCrowding, WeightsAndLevels) {
  // The four values sit on the limits: -67 is the weakest signal that weighs 3, and -80 the
  // weakest that weighs 1.
  EXPECT_EQ(WiFiCrowding::weight(-67), 3.0);
  EXPECT_EQ(WiFiCrowding::weight(-68), 1.0);
  EXPECT_EQ(WiFiCrowding::weight(-80), 1.0);
  EXPECT_EQ(WiFiCrowding::weight(-81), 0.25);
  EXPECT_EQ(WiFiCrowding::load(ch(6), {}), 0.0);

  // Exactly -67 is loud; -68 is not.
  const auto loud = WiFiCrowding::analyze(scan(ch(6), -30, {net(6, -67), net(7, -68)}));
  // The own signal of -30 is 37 dB from -67, so the network on channel 6 is not taken for the
  // echo.
  EXPECT_EQ(loud.loudCount(), 1);
  EXPECT_EQ(loud.level, Level::crowded);  // 3 + 1

  // One faint network on the channel: light, and no candidate can be 2 lower.
  const auto faint = WiFiCrowding::analyze(scan(ch(6), -50, {net(6, -85)}));
  EXPECT_EQ(faint.level, Level::light);
  EXPECT_EQ(faint.suggestion, std::nullopt);

  // Two audible networks: load 2, light; an empty channel 1 is exactly 2 lighter and is suggested.
  const auto two = WiFiCrowding::analyze(scan(ch(6), -40, {net(6, -75), net(6, -78)}));
  EXPECT_EQ(two.level, Level::light);
  EXPECT_EQ(two.suggestion, 1);
}

TEST(WiFiCrowding, ClearChannels) {
  // Busy elsewhere but nothing on or overlapping the machine's channel.
  const auto busyElsewhere = WiFiCrowding::analyze(scan(ch(1), -50, {net(11, -40), net(11, -45), net(6, -50)}));
  EXPECT_EQ(busyElsewhere.level, Level::clear);
  EXPECT_EQ(busyElsewhere.suggestion, std::nullopt);
  EXPECT_TRUE(busyElsewhere.competing().empty());
  // The table lists channels heard on the own band even when they do not compete. It has no row
  // for the machine's channel 1, where nothing was heard.
  EXPECT_EQ(busyElsewhere.channels,
            (std::vector<Load>{Load{6, 1, -50, false, false}, Load{11, 2, -40, false, false}}));

  // Joined on 2.4 GHz, heard only on 5 GHz.
  const auto otherBand = WiFiCrowding::analyze(
      scan(ch(6), -50, {net(36, -40, Band::ghz5), net(149, -60, Band::ghz5, 80), net(6, -50, Band::ghz6)}));
  EXPECT_EQ(otherBand.level, Level::clear);
  EXPECT_TRUE(otherBand.channels.empty());
  // The 6 GHz network shares the own channel number and signal strength but not the band, so it is
  // counted here and not removed as the echo.
  EXPECT_EQ(otherBand.otherBands, 3);
}

TEST(WiFiCrowding, ChannelTable) {
  // Joined on 5 GHz 36 at 80 MHz: 44 lies inside its block, 149 far away.
  const auto result = WiFiCrowding::analyze(scan(ch(36, Band::ghz5, 80), -40,
                                                 {net(149, -50, Band::ghz5), net(44, -60, Band::ghz5),
                                                  net(36, -70, Band::ghz5), net(44, -90, Band::ghz5),
                                                  net(36, -75, Band::ghz5, 40), net(11, -50)}));
  // Networks are grouped by channel number whatever their width: 36 holds the -70 at 20 MHz and
  // the -75 at 40 MHz, and shows the stronger signal.
  EXPECT_EQ(result.channels, (std::vector<Load>{Load{36, 2, -70, true, false}, Load{44, 2, -60, false, true},
                                                 Load{149, 1, -50, false, false}}));
  EXPECT_EQ(result.sameChannel.size(), 2u);
  EXPECT_EQ(result.overlapping.size(), 2u);
  EXPECT_EQ(result.otherBands, 1);
  // A load of 5.25 allows a suggestion with up to 3.25, so channel 149 with 3 would qualify too;
  // 165 wins with 0.
  EXPECT_EQ(result.level, Level::crowded);  // 1 + 1 + 3 + 0.25
  // 149 at 80 MHz carries the -50 network (3); 165 carries nothing.
  EXPECT_EQ(result.suggestion, 165);
}

TEST(WiFiCrowding, Candidates) {
  struct Case {
    const char* what;
    WiFiChannelInfo own;
    std::set<WiFiChannelInfo> allowed;
    std::vector<int> candidates;
  };
  std::set<WiFiChannelInfo> someFive;
  // These entries are 20 MHz wide, yet they limit the 80 MHz row: the blocks from 36 and 149 are
  // fully covered, while the one from 165 also needs 177, which is absent.
  for (int c : {36, 40, 44, 48, 149, 153, 157, 161, 165, 169, 173}) someFive.insert(ch(c, Band::ghz5));
  // Channel numbers are 5 MHz apart, so on 6 GHz the block starts step by width / 5: 32 at 160 MHz
  // and 64 at 320 MHz.
  const Case cases[] = {
      {"2.4 GHz", ch(6), {}, {1, 6, 11}},
      {"2.4 GHz, limited", ch(6), {ch(1), ch(6)}, {1, 6}},
      {"2.4 GHz, allowed at another width only", ch(6), {ch(11, Band::ghz2, 40)}, {}},
      {"5 GHz at 20 MHz", ch(36, Band::ghz5), {}, {36, 40, 44, 48, 149, 153, 157, 161, 165, 169, 173, 177}},
      {"5 GHz at 80 MHz", ch(36, Band::ghz5, 80), {}, {36, 149, 165}},
      {"5 GHz at 160 MHz", ch(36, Band::ghz5, 160), {}, {36, 149}},
      {"5 GHz at 80 MHz, limited", ch(36, Band::ghz5, 80), someFive, {36, 149}},
      {"6 GHz at 160 MHz", ch(37, Band::ghz6, 160), {}, {1, 33, 65, 97, 129, 161, 193}},
      {"6 GHz at 320 MHz", ch(37, Band::ghz6, 320), {}, {1, 65, 129}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto list = WiFiCrowding::candidates(scan(c.own, -50, {}, c.allowed));
    EXPECT_EQ(channelsOf(list), c.candidates);
    for (const auto& candidate : list) {
      EXPECT_EQ(candidate.band, c.own.band);
      EXPECT_EQ(candidate.widthMHz, c.own.band == Band::ghz2 ? 20 : c.own.widthMHz);
    }
  }
}

TEST(WiFiCrowding, Suggestions) {
  // Equal loads go to the lower channel.
  EXPECT_EQ(WiFiCrowding::analyze(scan(ch(6), -30, {net(6, -60), net(6, -62)})).suggestion, 1);
  // Channel 11 is never offered when the interface cannot use it.
  const auto limited = scan(ch(6), -50, {net(6, -52), net(6, -60), net(4, -75)}, {ch(1), ch(6)});
  EXPECT_EQ(WiFiCrowding::analyze(limited).suggestion, 1);  // load 1 is at most 4 - 2
  // The best candidate must be at least 2 lighter than the own channel.
  const auto s = scan(ch(6), -50, {});
  // suggestionFor takes the level and the own load as given, so the checks below can set them
  // apart from what this list would produce.
  const std::vector<NearbyNetwork> sameBand{net(6, -60), net(11, -75)};
  EXPECT_EQ(WiFiCrowding::suggestionFor(s, sameBand, Level::light, 2.0), 1);  // 0 <= 2 - 2
  // 0 <= 1.9 - 2 is false, so even an empty channel is not enough of a gain.
  EXPECT_EQ(WiFiCrowding::suggestionFor(s, sameBand, Level::light, 1.9), std::nullopt);
  // The level counts as well as the load: a clear channel gets no suggestion even with a load of
  // 10.
  EXPECT_EQ(WiFiCrowding::suggestionFor(s, sameBand, Level::clear, 10.0), std::nullopt);
  // On 5 GHz at 80 MHz the machine's own block is never offered back.
  const auto five = scan(ch(36, Band::ghz5, 80), -40, {});
  // Channels 149 and 165 are both empty, and the tie goes to the lower number.
  EXPECT_EQ(WiFiCrowding::suggestionFor(five, {net(36, -50, Band::ghz5)}, Level::crowded, 3.0), 149);
}

}  // namespace wifi_crowding_tests
}  // namespace ombrelith::core
