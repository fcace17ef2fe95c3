/*
 * Checks the nearby Wi-Fi scan: when the model allows one, how the texts pick channels and word
 * the crowding, and how the card's button follows the one-minute gap. Times are passed in as plain
 * seconds, and scans and waits stay held until the test releases them. A scan therefore has a
 * visible running state between the call and its result.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>

#include "NetworkFakes.h"
#include "UI/Pages/Network/WiFiChannelsCard.h"
#include "UI/Shared/Network/WiFiChannelsModel.h"

namespace ombrelith::ui {
namespace wifi_channels_tests {

using namespace network_fakes;
using Load = core::WiFiCrowding::ChannelLoad;

struct Scanner final : core::WiFiScanSource {
  core::WiFiScanReading scan() override {
    ++scans;
    return answer;
  }
  core::WiFiScanReading answer = core::WiFiScanReading::notJoined();
  int scans = 0;
};

core::Date second(double s) { return at(s); }

TEST(WiFiChannelsModel, ScansAtMostOnceAMinuteFromTheStart) {
  auto scanner = std::make_shared<Scanner>();
  WiFiChannelsModel model(scanner);
  ManualTiming timing;
  model.setTiming(timing.timing());
  EXPECT_TRUE(model.canScan(second(0)));
  model.scan(second(0));
  EXPECT_TRUE(model.scanning());
  // The minute counts from the start of the scan, so the time is set before any result arrives.
  EXPECT_EQ(model.lastScan(), second(0));
  EXPECT_FALSE(model.canScan(second(100))) << "not while a scan runs";
  model.scan(second(100));
  EXPECT_EQ(timing.reads.size(), 1u);
  timing.runRead();
  EXPECT_FALSE(model.scanning());
  EXPECT_EQ(model.reading(), core::WiFiScanReading::notJoined());
  struct Case {
    double at;
    bool allowed;
  };
  // The last scan began at 0. A gap of 59.9 seconds is refused and 60 is allowed; -1 is allowed
  // too, so a clock set back does not block scanning.
  for (const auto& c : std::vector<Case>{{59.9, false}, {60, true}, {-1, true}, {0, false}})
    EXPECT_EQ(model.canScan(second(c.at)), c.allowed) << c.at;
  model.scan(second(30));
  EXPECT_TRUE(timing.reads.empty()) << "ignored without any change";
  EXPECT_EQ(model.lastScan(), second(0));
}

TEST(WiFiChannelsModel, ANewSourceForgetsTheScanButARunningOneCompletes) {
  auto scanner = std::make_shared<Scanner>();
  WiFiChannelsModel model(scanner);
  ManualTiming timing;
  model.setTiming(timing.timing());
  model.scan(second(0));
  // Changing the source clears the last scan time but leaves the running scan alone, and its
  // result is still taken when it ends.
  model.useSource(std::make_shared<Scanner>());
  EXPECT_FALSE(model.lastScan());
  EXPECT_TRUE(model.scanning());
  timing.runRead();
  EXPECT_TRUE(model.reading());
  EXPECT_FALSE(model.scanning());
}

TEST(WiFiChannelsTexts, KeepsYoursTheOverlapsAndTheBusiestInChannelOrder) {
  std::vector<Load> loads;
  for (int channel = 1; channel <= 12; ++channel)
    loads.push_back({channel, channel == 9 ? 1 : 20 - channel, -70, false, false});
  loads[8].isYours = true;         // channel 9, one network
  loads[10].overlapsYours = true;  // channel 11
  const auto rows = WiFiChannelsTexts::channelRows(loads);
  std::vector<int> channels;
  for (const auto& row : rows) channels.push_back(row.channel);
  // Channels 9 and 11 stay because they are yours and an overlap; 1 to 6 are the busiest of the
  // rest, with 19 to 14 networks. Channel 7, with 13, is left out.
  EXPECT_EQ(channels, (std::vector<int>{1, 2, 3, 4, 5, 6, 9, 11}));
}

TEST(WiFiChannelsTexts, VerdictsAndFootnotes) {
  core::WiFiCrowding crowding;
  crowding.own = {36, core::NetworkDetails::Band::ghz5, 80};
  EXPECT_EQ(WiFiChannelsTexts::verdict(crowding), "No nearby network was heard on your channel.");
  EXPECT_EQ(WiFiChannelsTexts::ownChannel(crowding), "Your Wi-Fi is on channel 36, 5 GHz, 80 MHz wide.");
  EXPECT_EQ(WiFiChannelsTexts::footnote(crowding), "One router can show up as more than one network.");
  EXPECT_FALSE(WiFiChannelsTexts::suggestion(crowding));
  crowding.level = core::WiFiCrowding::Level::crowded;
  // The two entries in sameChannel are the 2 networks named in the verdict.
  crowding.sameChannel = {{crowding.own, -50}, {crowding.own, -60}};
  crowding.otherBands = 3;
  EXPECT_EQ(WiFiChannelsTexts::verdict(crowding), "Your channel is crowded: 2 nearby networks share or overlap it.");
  EXPECT_EQ(WiFiChannelsTexts::suggestion(crowding), "No channel in this band sounds clearly quieter from here.");
  EXPECT_TRUE(WiFiChannelsTexts::footnote(crowding).starts_with(
      "3 more heard on other bands, which don't compete with yours. One router"));
  crowding.suggestion = 149;
  EXPECT_TRUE(WiFiChannelsTexts::suggestion(crowding)->starts_with("Channel 149 sounds quieter from here."));
}

TEST(WiFiChannelsCard, KeepsTheButtonOffForTheRestOfTheMinute) {
  auto scanner = std::make_shared<Scanner>();
  WiFiChannelsModel model(scanner);
  ManualTiming timing;
  model.setTiming(timing.timing());
  double clock = 0;
  // The card asks this function for the time, so changing clock moves its time without waiting.
  WiFiChannelsCard card(model, {[&clock] { return second(clock); }, timing.timing()});
  card.show();
  EXPECT_EQ(card.scanButton().text().toStdString(), "Scan");
  EXPECT_TRUE(card.scanButton().isEnabled());
  card.scanButton().click();
  EXPECT_FALSE(card.scanButton().isEnabled());
  timing.runRead();
  EXPECT_EQ(card.scanButton().text().toStdString(), "Scan Again");
  EXPECT_FALSE(card.scanButton().isEnabled()) << "the minute has not passed";
  // Leaving and coming back 20 seconds after the scan: 40 seconds remain.
  card.hide();
  clock = 20;
  // Drops the waits set so far, so that the one counted below comes from showing the card again.
  timing.waits.clear();
  card.show();
  ASSERT_EQ(timing.waits.size(), 1u);
  EXPECT_EQ(timing.waits[0].first, std::chrono::seconds(40));
  // The clock still says 20, so the button comes back because the wait ended and not because a
  // minute is read from the clock.
  timing.fireWait();
  EXPECT_TRUE(card.gapOver());
  EXPECT_TRUE(card.scanButton().isEnabled());
}

}  // namespace wifi_channels_tests
}  // namespace ombrelith::ui
