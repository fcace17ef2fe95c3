#pragma once

// The machine's primary connection as the details reader sees it on request, and
// the rating of a Wi-Fi signal from its strength and noise.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct NetworkDetails {
  // The Wi-Fi band: 2.4, 5 and 6 GHz.
  enum class Band { ghz2, ghz5, ghz6 };

  enum class SignalQuality { excellent, good, fair, weak };

  struct WiFi {
    std::int64_t rssi = 0;   // dBm
    std::int64_t noise = 0;  // dBm; 0 or above means the link reports no noise figure
    double transmitRate = 0; // megabits per second
    std::optional<std::int64_t> channel;
    std::optional<Band> band;
    friend bool operator==(const WiFi&, const WiFi&) = default;
  };

  std::string interface;  // BSD name of the primary interface
  std::string name;       // display name, as the source gives it
  std::optional<std::string> localAddress;
  std::optional<std::string> router;
  std::optional<WiFi> wifi;  // present when the connection is Wi-Fi

  friend bool operator==(const NetworkDetails&, const NetworkDetails&) = default;

  // Thresholds of the signal rating, inclusive: the strongest row whose RSSI
  // and signal-to-noise margin both hold wins.
  static constexpr std::int64_t excellentRSSI = -55;
  static constexpr std::int64_t excellentMargin = 25;
  static constexpr std::int64_t goodRSSI = -67;
  static constexpr std::int64_t goodMargin = 20;
  static constexpr std::int64_t fairRSSI = -75;
  static constexpr std::int64_t fairMargin = 10;

  // Rates a signal. Without a noise figure (noise 0 or above) the RSSI alone
  // decides.
  static SignalQuality quality(std::int64_t rssi, std::int64_t noise);
};
OMBRELITH_RECORD(NetworkDetails::WiFi, rssi, noise, transmitRate, channel, band);
OMBRELITH_RECORD(NetworkDetails, interface, name, localAddress, router, wifi);

// Where the connection card gets the details; answers nothing when the
// machine has no primary connection. Blocking; call it off the interface thread.
class NetworkDetailsSource {
 public:
  virtual ~NetworkDetailsSource() = default;
  virtual std::optional<NetworkDetails> details() = 0;
};

}  // namespace ombrelith::core
