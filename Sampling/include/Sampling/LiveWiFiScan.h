#pragma once

// The live Wi-Fi scan, through NetworkManager on the system bus: the joined
// access point's channel and width, and the channel and signal of every
// access point heard. NetworkManager is asked for a fresh scan (which it may
// refuse, for instance when one ran moments ago); either way its list of
// access points from the latest scan is read. NetworkManager gives signal
// strengths as percents made from dBm (percent = 120 + dBm, from -90 to
// -20 dBm); they are turned back into dBm. The joined network's own signal
// comes from the kernel's /proc/net/wireless where it is there. The channels
// the hardware may use are not known to NetworkManager: the allowed set is
// empty. Only channels and signals are kept: no names, addresses or security.

#include <chrono>
#include <expected>
#include <functional>
#include <optional>

#include "Core/Network/WiFiScan.h"
#include "Platform/Bus.h"
#include "Platform/SystemRoots.h"

namespace ombrelith::sampling {

class LiveWiFiScan final : public core::WiFiScanSource {
 public:
  using BusOpener = std::function<std::expected<platform::Bus, platform::BusError>()>;
  using Clock = std::function<core::Date()>;

  // How long a fresh scan is waited for before the list at hand is read.
  static constexpr std::chrono::milliseconds scanWait{6000};

  explicit LiveWiFiScan(
      BusOpener openBus = platform::Bus::system, platform::SystemRoots roots = {},
      Clock now = [] { return core::ReferenceClock::now(); }, std::chrono::milliseconds wait = scanWait)
      : openBus_(std::move(openBus)), roots_(std::move(roots)), now_(std::move(now)), wait_(wait) {}

  // notJoined without NetworkManager, a Wi-Fi device, or a joined access
  // point on a known band; failed when the access points cannot be listed.
  core::WiFiScanReading scan() override;

  // NetworkManager's percent as dBm (30 % or less is -90 dBm, 100 % -20 dBm).
  static int signalFromPercent(std::int64_t percent);
  // A channel from a frequency in MHz and a width (0 or unknown reads 20).
  static std::optional<core::WiFiChannelInfo> channelOf(std::int64_t frequencyMHz, std::int64_t widthMHz);

 private:
  BusOpener openBus_;
  platform::SystemRoots roots_;
  Clock now_;
  std::chrono::milliseconds wait_;
};

}  // namespace ombrelith::sampling
