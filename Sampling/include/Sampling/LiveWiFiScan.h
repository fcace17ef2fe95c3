#pragma once

// The live Wi-Fi scan: the joined access point's channel and width, and the
// channel and signal of every access point heard, with the channels the
// hardware may use.
//
// The kernel (nl80211) is asked first: the joined network, its signal from
// the station, and the scan results it holds, in dBm, which any user may
// read. Starting a fresh scan needs privileges we do not have, so where the
// kernel holds no joined network (or has no nl80211 at all) NetworkManager
// is asked instead: for a fresh scan (which it may refuse, for instance when
// one ran moments ago), then for its list of access points. NetworkManager
// gives signal strengths as percents made from dBm (percent = 120 + dBm,
// from -90 to -20 dBm); they are turned back into dBm, and the joined
// network's own signal comes from the kernel's /proc/net/wireless where it is
// there. The allowed channels come from the kernel's list of the hardware's
// frequencies that are not disabled; without nl80211 the set is empty. Only
// channels and signals are kept: no names, addresses or security.

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <span>

#include "Core/Network/WiFiScan.h"
#include "Platform/Bus.h"
#include "Platform/SystemRoots.h"
#include "Platform/WirelessNetlink.h"

namespace ombrelith::sampling {

class LiveWiFiScan final : public core::WiFiScanSource {
 public:
  using BusOpener = std::function<std::expected<platform::Bus, platform::BusError>()>;
  using Clock = std::function<core::Date()>;
  using WirelessRead = std::function<std::expected<platform::WirelessState, platform::WirelessError>()>;

  // How long a fresh scan is waited for before the list at hand is read.
  static constexpr std::chrono::milliseconds scanWait{6000};

  explicit LiveWiFiScan(
      BusOpener openBus = platform::Bus::system, platform::SystemRoots roots = {},
      Clock now = [] { return core::ReferenceClock::now(); }, std::chrono::milliseconds wait = scanWait,
      WirelessRead readWireless = [] { return platform::readWirelessState(); })
      : openBus_(std::move(openBus)),
        roots_(std::move(roots)),
        now_(std::move(now)),
        wait_(wait),
        readWireless_(std::move(readWireless)) {}

  // notJoined when neither the kernel nor NetworkManager knows a joined
  // access point on a known band; failed when NetworkManager, asked, cannot
  // list the access points.
  core::WiFiScanReading scan() override;

  // NetworkManager's percent as dBm (30 % or less is -90 dBm, 100 % -20 dBm).
  static int signalFromPercent(std::int64_t percent);
  // A channel from a frequency in MHz and a width (0 or unknown reads 20).
  static std::optional<core::WiFiChannelInfo> channelOf(std::int64_t frequencyMHz, std::int64_t widthMHz);
  // The 20-MHz channels of the frequencies on a known band.
  static std::set<core::WiFiChannelInfo> allowedChannels(std::span<const std::uint32_t> frequenciesMHz);
  // A scan from the kernel's answer (time and allowed set left empty); absent
  // without a joined access point on a known band. `fallbackSignal` gives the
  // joined signal when neither the station nor the scan result has one.
  static std::optional<core::WiFiScan> scanFromKernel(const platform::WirelessState& state,
                                                      const std::function<std::optional<int>()>& fallbackSignal = {});

 private:
  BusOpener openBus_;
  platform::SystemRoots roots_;
  Clock now_;
  std::chrono::milliseconds wait_;
  WirelessRead readWireless_;

  core::WiFiScanReading scanThroughNetworkManager();
  // The joined signal in dBm from /proc/net/wireless, when it has one for the interface.
  std::optional<int> kernelTableSignal(const std::string& interface) const;
};

}  // namespace ombrelith::sampling
