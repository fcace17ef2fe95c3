#pragma once

// The machine's network history: what it was connected through from which
// moment on, and one Wi-Fi signal reading a minute; and the store that keeps
// them.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/StoreError.h"

namespace ombrelith::core {

enum class NetworkKind { wifi, ethernet, hotspot, vpn, cellular, other, offline, asleep };

// "Wi-Fi", "Ethernet" and "VPN" in every language; the others localized.
std::string title(NetworkKind kind);

// From a moment on the connection was of this kind, on this interface.
struct NetworkChange {
  Date at;
  NetworkKind kind = NetworkKind::offline;
  // BSD name of the interface carrying the connection; none when there is
  // none, and never for the asleep changes the recorder writes.
  std::optional<std::string> interface;
  friend bool operator==(const NetworkChange&, const NetworkChange&) = default;
};
OMBRELITH_RECORD(NetworkChange, at, kind, interface);

// One minute's Wi-Fi signal.
struct WiFiReading {
  Date at;
  std::int64_t rssi = 0;   // dBm
  std::int64_t noise = 0;  // dBm
  double transmitRate = 0; // megabits per second
  std::optional<std::int64_t> channel;

  // The signal-to-noise margin in dB (saturating at the 64-bit limits).
  std::int64_t snr() const;

  friend bool operator==(const WiFiReading&, const WiFiReading&) = default;
};
OMBRELITH_RECORD(WiFiReading, at, rssi, noise, transmitRate, channel);

OMBRELITH_JSON_CODING(NetworkChange);
OMBRELITH_JSON_CODING(WiFiReading);

// Keeps network changes and Wi-Fi minutes. Blocking calls; run them on the
// store's executor.
class NetworkHistoryStore {
 public:
  virtual ~NetworkHistoryStore() = default;

  // Stores a change under its time; a change at the same time is replaced.
  virtual std::expected<void, StoreError> saveChange(const NetworkChange& change) = 0;

  // The last change before `from` (when there is one), then every later
  // change before `to`; earliest first. The first element tells what was in
  // effect when the window opened.
  virtual std::expected<std::vector<NetworkChange>, StoreError> changes(Date from, Date to) = 0;

  // Stores a reading under the whole minute of its time (seconds since 1970
  // cut to a multiple of 60); a reading of the same minute is replaced.
  virtual std::expected<void, StoreError> saveWiFiMinute(const WiFiReading& reading) = 0;

  // Readings whose minute lies in [from, to), earliest first, each dated at
  // the start of its minute.
  virtual std::expected<std::vector<WiFiReading>, StoreError> wifiMinutes(Date from, Date to) = 0;
};

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::NetworkKind> {
  using K = ombrelith::core::NetworkKind;
  static constexpr std::array<std::pair<K, std::string_view>, 8> values{{
      {K::wifi, "wifi"},
      {K::ethernet, "ethernet"},
      {K::hotspot, "hotspot"},
      {K::vpn, "vpn"},
      {K::cellular, "cellular"},
      {K::other, "other"},
      {K::offline, "offline"},
      {K::asleep, "asleep"},
  }};
};
