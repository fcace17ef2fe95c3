#pragma once

// One Wi-Fi scan: the channel the machine is joined on, every network heard
// nearby and the channels the interface supports; with the channel geometry
// (covered 20-MHz channels, frequency span, overlap) that crowding needs.

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"
#include "Core/Network/NetworkDetails.h"

namespace ombrelith::core {

struct WiFiChannelInfo {
  using Band = NetworkDetails::Band;

  int channel = 0;
  Band band = Band::ghz2;
  int widthMHz = 20;

  friend bool operator==(const WiFiChannelInfo&, const WiFiChannelInfo&) = default;
  friend auto operator<=>(const WiFiChannelInfo&, const WiFiChannelInfo&) = default;

  // The 5 GHz channels in three runs of steps of 4: 36-64, 100-144, 149-177.
  static const std::array<std::vector<int>, 3>& fiveGHzRuns();
  // The 6 GHz channels 1 to 233 in steps of 4 (59 channels).
  static const std::vector<int>& sixGHzChannels();

  // The group of 20-MHz channels a channel of `widthMHz` spans (1 below 20 MHz).
  static int groupSize(int widthMHz) { return widthMHz < 20 ? 1 : widthMHz / 20; }

  // The 20-MHz channels this channel's width covers.
  std::vector<int> block() const;

  // Lowest and highest frequency occupied, in MHz.
  std::pair<std::int64_t, std::int64_t> span() const;

  // Same band and spans that overlap (spans that only touch do not).
  bool overlaps(const WiFiChannelInfo& other) const;

  // Centre frequency of a 20-MHz channel of a band, in MHz.
  static std::int64_t centreMHz(int channel, Band band);
};
OMBRELITH_RECORD(WiFiChannelInfo, channel, band, widthMHz);

struct NearbyNetwork {
  WiFiChannelInfo channel;
  int rssi = 0;  // dBm; nearer 0 is stronger
  friend bool operator==(const NearbyNetwork&, const NearbyNetwork&) = default;
};
OMBRELITH_RECORD(NearbyNetwork, channel, rssi);

struct WiFiScan {
  Date at;
  WiFiChannelInfo own;  // the joined network's channel
  int ownRSSI = 0;
  std::vector<NearbyNetwork> heard;  // in the order the scan reported them
  std::set<WiFiChannelInfo> allowed; // the interface's channels; may be empty
  friend bool operator==(const WiFiScan&, const WiFiScan&) = default;
};
OMBRELITH_RECORD(WiFiScan, at, own, ownRSSI, heard, allowed);

// The result of asking for a scan: a scan, not joined to any network (or Wi-Fi
// off), or a scan that reported an error.
struct WiFiScanReading {
  struct NotJoined {
    friend bool operator==(const NotJoined&, const NotJoined&) = default;
  };
  struct Failed {
    friend bool operator==(const Failed&, const Failed&) = default;
  };

  std::variant<WiFiScan, NotJoined, Failed> value;

  static WiFiScanReading scanned(WiFiScan scan) { return {std::move(scan)}; }
  static WiFiScanReading notJoined() { return {NotJoined{}}; }
  static WiFiScanReading failed() { return {Failed{}}; }
  const WiFiScan* scan() const { return std::get_if<WiFiScan>(&value); }

  friend bool operator==(const WiFiScanReading&, const WiFiScanReading&) = default;
};
OMBRELITH_RECORD(WiFiScanReading::NotJoined);
OMBRELITH_RECORD(WiFiScanReading::Failed);
OMBRELITH_RECORD(WiFiScanReading, value);

// Scans on request. A scan pauses Wi-Fi for a few seconds: callers ask at
// most once a minute. Blocking; call it off the interface thread.
class WiFiScanSource {
 public:
  virtual ~WiFiScanSource() = default;
  virtual WiFiScanReading scan() = 0;
};

}  // namespace ombrelith::core
