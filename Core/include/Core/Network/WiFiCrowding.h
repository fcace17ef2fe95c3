#pragma once

// How crowded the machine's Wi-Fi channel is, judged from one scan: who shares
// or overlaps the channel, a crowding level, a per-channel table of the band,
// how many networks are on other bands and, when it is not clear, a quieter
// channel to suggest (a router setting; nothing is changed here).

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Core/Foundation/Record.h"
#include "Core/Network/WiFiScan.h"

namespace ombrelith::core {

struct WiFiCrowding {
  enum class Level { clear, light, crowded };

  struct ChannelLoad {
    int channel = 0;    // a channel number of the machine's band
    int networks = 0;   // networks heard on it
    int strongest = 0;  // their strongest RSSI, dBm
    bool isYours = false;
    bool overlapsYours = false;  // another channel whose frequencies reach the machine's
    int id() const { return channel; }
    friend bool operator==(const ChannelLoad&, const ChannelLoad&) = default;
  };

  WiFiChannelInfo own;
  std::vector<NearbyNetwork> sameChannel;
  std::vector<NearbyNetwork> overlapping;
  Level level = Level::clear;
  std::vector<ChannelLoad> channels;  // ascending by channel
  int otherBands = 0;
  std::optional<int> suggestion;

  friend bool operator==(const WiFiCrowding&, const WiFiCrowding&) = default;

  // A network this strong or stronger is loud and weighs `loudWeight`.
  static constexpr int loudRSSI = -67;
  // Down to this strength a network weighs `audibleWeight`; below it `faintWeight`.
  static constexpr int audibleRSSI = -80;
  static constexpr double loudWeight = 3;
  static constexpr double audibleWeight = 1;
  static constexpr double faintWeight = 0.25;
  // An own-channel load of this much or more is crowded.
  static constexpr double crowdedLoad = 3;
  // A network on the machine's channel this close to its own RSSI is taken to
  // be the machine's own network heard back.
  static constexpr int echoToleranceDB = 10;
  // The suggested channel must be at least this much lighter than the own.
  static constexpr double suggestionMargin = 2;
  // 5 GHz channels that need radar detection; a block made only of them is
  // never suggested.
  static constexpr int radarLow = 52;
  static constexpr int radarHigh = 144;
  // The 2.4 GHz channels that do not overlap one another.
  static constexpr int quietChannels2GHz[3] = {1, 6, 11};

  // The same-channel networks, then the overlapping ones.
  std::vector<NearbyNetwork> competing() const;
  // How many competing networks are loud.
  int loudCount() const;

  static WiFiCrowding analyze(const WiFiScan& scan);

  // The heard networks without the echo of the machine's own network.
  static std::vector<NearbyNetwork> othersHeard(const WiFiScan& scan);
  // The weighted load on a channel from the networks of its band that overlap it.
  static double load(const WiFiChannelInfo& channel, const std::vector<NearbyNetwork>& among);
  // The channels that could be suggested for the scan's band and width.
  static std::vector<WiFiChannelInfo> candidates(const WiFiScan& scan);
  // A quieter channel of the band, or nothing when the channel is clear or no
  // candidate is at least `suggestionMargin` lighter than the own load.
  static std::optional<int> suggestionFor(const WiFiScan& scan, const std::vector<NearbyNetwork>& sameBand, Level level,
                                       double ownLoad);
  // The weight of one network in a load.
  static double weight(int rssi);
};
OMBRELITH_RECORD(WiFiCrowding::ChannelLoad, channel, networks, strongest, isYours, overlapsYours);
OMBRELITH_RECORD(WiFiCrowding, own, sameChannel, overlapping, level, channels, otherBands, suggestion);

}  // namespace ombrelith::core
