#pragma once

// The kernel's own view of Wi-Fi, over nl80211 (generic netlink): the
// station interfaces, the network each has joined and its signal, the
// results of the latest scans the kernel still holds, and the frequencies
// the hardware may use. Every request here is open to any user; starting a
// fresh scan is not (it needs CAP_NET_ADMIN), so only the kernel's cached
// results are read and a caller wanting a fresh list asks NetworkManager.
//
// The parsers take the attribute stream of one message (what follows the
// generic netlink header) as bytes, so they are tested on messages built
// by hand; only readWirelessState() talks to the kernel.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ombrelith::platform {

// One interface from an interface dump.
struct WirelessInterface {
  std::uint32_t index = 0;
  std::string name;
  std::uint32_t wiphy = 0;
  std::uint32_t type = 0;                     // nl80211's interface type (2 is a station)
  std::optional<std::uint32_t> frequencyMHz;  // the operating channel, when it has one
  std::optional<int> widthMHz;                // its width, when the kernel gives one
  friend bool operator==(const WirelessInterface&, const WirelessInterface&) = default;
};

// One access point from a scan dump.
struct WirelessBss {
  std::array<std::uint8_t, 6> bssid{};
  std::uint32_t frequencyMHz = 0;
  std::optional<int> signalDbm;  // from mBm, or from the driver's 0-100 scale
  int widthMHz = 20;             // from its HT, VHT and HE operation elements
  bool joined = false;           // the interface is associated with it
  friend bool operator==(const WirelessBss&, const WirelessBss&) = default;
};

// An interface's attributes; absent without an index.
std::optional<WirelessInterface> parseWirelessInterface(std::span<const std::uint8_t> attributes);
// A scan result's attributes; absent without a BSS block holding a frequency.
std::optional<WirelessBss> parseWirelessBss(std::span<const std::uint8_t> attributes);
// A station's current signal in dBm (its average where the last is missing).
std::optional<int> parseStationSignal(std::span<const std::uint8_t> attributes);
// One (possibly split) wiphy message: its index, with the frequencies of its
// bands that are not disabled appended to `frequencies`. Absent without an index.
std::optional<std::uint32_t> parseWiphyFrequencies(std::span<const std::uint8_t> attributes,
                                                   std::vector<std::uint32_t>& frequencies);
// A channel width in MHz from an access point's information elements: 40
// from HT operation, 80 or 160 from VHT operation or HE's 6 GHz operation
// information; 20 when none says more. 80+80 counts as 80 (one contiguous block).
int widthFromElements(std::span<const std::uint8_t> elements);
// nl80211's channel-width code as MHz (20 for the 20-MHz kinds); absent for unknown codes.
std::optional<int> widthFromCode(std::uint32_t code);

// What the kernel answered.
struct WirelessState {
  std::optional<WirelessInterface> interface;  // the joined station interface, else the first station
  std::optional<WirelessBss> joined;
  std::optional<int> joinedSignalDbm;  // the station's own figure for the joined access point
  std::vector<WirelessBss> heard;      // the interface's cached scan results, joined one included
  std::vector<std::uint32_t> allowedFrequenciesMHz;
  friend bool operator==(const WirelessState&, const WirelessState&) = default;
};

enum class WirelessError {
  unavailable,  // no generic netlink or no nl80211 family (no Wi-Fi driver loaded)
  noInterface,  // nl80211 is there but has no station interface
  failed,       // a request was refused or not answered in time
};

// Every request is bounded by `limit` (the socket's receive timeout).
std::expected<WirelessState, WirelessError> readWirelessState(
    std::chrono::milliseconds limit = std::chrono::milliseconds(2000));

}  // namespace ombrelith::platform
