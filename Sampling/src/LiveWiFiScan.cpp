/*
 * Reports the joined Wi-Fi channel, its signal strength and the other access points heard. The
 * kernel's wireless state is tried first; when it yields no joined channel, NetworkManager is
 * asked over the bus, which may include a fresh scan and a wait. Both ways pass frequencies
 * through the same channelOf, so their channels are built alike and can be compared. The channels
 * allowed by the kernel are added to the result of either way.
 */
#include "Sampling/LiveWiFiScan.h"

#include <algorithm>
#include <thread>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Sampling/LiveNetworkDetails.h"

namespace ombrelith::sampling {

namespace {

const std::string wifiService = "org.freedesktop.NetworkManager";
const std::string wifiDeviceInterface = "org.freedesktop.NetworkManager.Device";
const std::string wifiWirelessInterface = "org.freedesktop.NetworkManager.Device.Wireless";
const std::string wifiPointInterface = "org.freedesktop.NetworkManager.AccessPoint";
constexpr std::chrono::milliseconds wifiCallLimit{3000};
constexpr std::int64_t wifiDeviceType = 2;  // NM_DEVICE_TYPE_WIFI

// A failed read and a value that is no integer both give an empty optional, which callers compare
// directly with a number or an earlier reading.
std::optional<std::int64_t> wifiInteger(platform::Bus& bus, const std::string& path, const std::string& interface,
                                        const std::string& name) {
  auto value = bus.property(wifiService, path, interface, name, wifiCallLimit);
  if (!value) return std::nullopt;
  return value->integer();
}

struct WifiPoint {
  std::optional<core::WiFiChannelInfo> channel;
  std::optional<std::int64_t> strength;
};

// A point that cannot be read gives a result with both fields empty, and a missing frequency still
// leaves the strength. Callers check the field they need.
WifiPoint readPoint(platform::Bus& bus, const std::string& path) {
  auto properties = bus.properties(wifiService, path, wifiPointInterface, wifiCallLimit);
  if (!properties) return {};
  auto number = [&](const char* key) -> std::optional<std::int64_t> {
    auto found = properties->find(key);
    return found == properties->end() ? std::nullopt : found->second.integer();
  };
  const auto frequency = number("Frequency");
  // Older NetworkManager versions do not give the bandwidth.
  const auto width = number("Bandwidth").value_or(20);
  return {frequency ? LiveWiFiScan::channelOf(*frequency, width) : std::nullopt, number("Strength")};
}

}  // namespace

// Maps percent to an estimate in dBm by taking off 120: 50 becomes -70 and 100 becomes -20.
// Anything under 30 is raised to 30, so the result stays between -90 and -20 and fits an int
// whatever comes in.
int LiveWiFiScan::signalFromPercent(std::int64_t percent) {
  return static_cast<int>(std::clamp<std::int64_t>(percent, 30, 100) - 120);
}

std::optional<core::WiFiChannelInfo> LiveWiFiScan::channelOf(std::int64_t frequencyMHz, std::int64_t widthMHz) {
  // The upper limit is that of the 32-bit type used below; a larger number would wrap around in
  // the cast and could pass for a real channel.
  if (frequencyMHz <= 0 || frequencyMHz > 0xffffffff) return std::nullopt;
  const auto channel = LiveNetworkDetails::channelOf(static_cast<std::uint32_t>(frequencyMHz));
  if (!channel.number || !channel.band) return std::nullopt;
  // Widths other than 40, 80 and 160 are counted as 20, including 0 and unknown ones, so that
  // channels differ only by widths from this short list.
  const int width = widthMHz == 40 || widthMHz == 80 || widthMHz == 160 ? static_cast<int>(widthMHz) : 20;
  return core::WiFiChannelInfo{static_cast<int>(*channel.number), *channel.band, width};
}

// All are entered with width 20, so the set says which channels may be used and nothing about
// wider ones. Frequencies that belong to no known channel are left out.
std::set<core::WiFiChannelInfo> LiveWiFiScan::allowedChannels(std::span<const std::uint32_t> frequenciesMHz) {
  std::set<core::WiFiChannelInfo> channels;
  for (const auto frequency : frequenciesMHz)
    if (auto channel = channelOf(frequency, 20)) channels.insert(*channel);
  return channels;
}

// Gives nothing when no network is joined or its channel cannot be told, which makes scan() turn
// to NetworkManager. The time and the allowed channels are left for scan() to fill in.
std::optional<core::WiFiScan> LiveWiFiScan::scanFromKernel(const platform::WirelessState& state,
                                                           const std::function<std::optional<int>()>& fallbackSignal) {
  if (!state.joined) return std::nullopt;
  // The interface's own channel and width are what it uses; the scan
  // result's width is only what the access point announces.
  std::optional<core::WiFiChannelInfo> own;
  if (state.interface && state.interface->frequencyMHz)
    own = channelOf(*state.interface->frequencyMHz, state.interface->widthMHz.value_or(state.joined->widthMHz));
  // Also reached when the interface gave a frequency that maps to no channel, not just when it
  // gave none.
  if (!own) own = channelOf(state.joined->frequencyMHz, state.joined->widthMHz);
  if (!own) return std::nullopt;

  core::WiFiScan scan;
  scan.own = *own;
  for (const auto& bss : state.heard) {
    const auto channel = channelOf(bss.frequencyMHz, bss.widthMHz);
    // Without a signal strength an entry is dropped, not guessed at; the own signal below is
    // treated differently and ends in an estimate.
    if (!channel || !bss.signalDbm) continue;
    scan.heard.push_back({*channel, *bss.signalDbm});
  }
  // The strength of the live connection comes first, then that of the scan result, then the
  // fallback, which is called only if both are missing. With none of them the value is that of 0
  // percent, -90.
  std::optional<int> signal = state.joinedSignalDbm ? state.joinedSignalDbm : state.joined->signalDbm;
  if (!signal && fallbackSignal) signal = fallbackSignal();
  scan.ownRSSI = signal.value_or(signalFromPercent(0));
  return scan;
}

// Reads the level from the proc table net/wireless, for callers that have no better figure in dBm.
// A level of 0 is taken as no reading, and others are held between -127 and 0.
std::optional<int> LiveWiFiScan::kernelTableSignal(const std::string& interface) const {
  if (interface.empty()) return std::nullopt;
  auto table = core::readFile(roots_.proc / "net" / "wireless", 1 << 20);
  if (!table) return std::nullopt;
  auto levels = LiveNetworkDetails::parseWirelessLevels(*table, interface);
  if (!levels || levels->signal == 0) return std::nullopt;
  return static_cast<int>(std::clamp<std::int64_t>(levels->signal, -127, 0));
}

core::WiFiScanReading LiveWiFiScan::scan() {
  std::optional<platform::WirelessState> kernel;
  if (readWireless_)
    if (auto state = readWireless_()) kernel = std::move(*state);
  // Worked out before either way is taken, because the NetworkManager result needs it too. Without
  // a kernel state the set is empty, which means unknown here, not that no channel is allowed.
  const auto allowed = kernel ? allowedChannels(kernel->allowedFrequenciesMHz) : std::set<core::WiFiChannelInfo>{};

  if (kernel) {
    const auto interface = kernel->interface ? kernel->interface->name : std::string();
    if (auto scan = scanFromKernel(*kernel, [&] { return kernelTableSignal(interface); })) {
      scan->at = now_();
      scan->allowed = allowed;
      return core::WiFiScanReading::scanned(std::move(*scan));
    }
  }
  auto reading = scanThroughNetworkManager();
  // Only a completed scan holds a WiFiScan; the readings for "not joined" and "failed" pass
  // through unchanged.
  if (auto* scan = std::get_if<core::WiFiScan>(&reading.value)) scan->allowed = allowed;
  return reading;
}

// Until the joined access point and its channel are known, every failure is reported as not
// joined. After that, only a failure to list the access points ends the scan, as failed. The calls
// run one after another, each with its own limit, so this can block for several seconds.
core::WiFiScanReading LiveWiFiScan::scanThroughNetworkManager() {
  if (!openBus_) return core::WiFiScanReading::notJoined();
  auto bus = openBus_();
  if (!bus) return core::WiFiScanReading::notJoined();

  auto devices =
      bus->call({wifiService, "/org/freedesktop/NetworkManager", wifiService, "GetDevices", {}, wifiCallLimit, "ao"});
  if (!devices) return core::WiFiScanReading::notJoined();

  // The first Wi-Fi device that has joined an access point.
  std::string device, joined, interface;
  for (const auto& item : *(*devices)[0].items()) {
    const auto* path = item.text();
    // An unreadable type comes back empty, which is unequal to the number, so such a device is
    // skipped as well.
    if (!path || wifiInteger(*bus, *path, wifiDeviceInterface, "DeviceType") != wifiDeviceType) continue;
    auto point = bus->property(wifiService, *path, wifiWirelessInterface, "ActiveAccessPoint", wifiCallLimit);
    const auto* pointPath = point ? point->text() : nullptr;
    // NetworkManager gives "/" as the path when there is no access point, so the search goes on to
    // the next Wi-Fi device.
    if (!pointPath || *pointPath == "/") continue;
    device = *path;
    joined = *pointPath;
    if (auto name = bus->property(wifiService, *path, wifiDeviceInterface, "Interface", wifiCallLimit))
      if (const auto* text = name->text()) interface = *text;
    break;
  }
  if (device.empty()) return core::WiFiScanReading::notJoined();
  const auto own = readPoint(*bus, joined);
  if (!own.channel) return core::WiFiScanReading::notJoined();

  // A fresh scan when NetworkManager grants one: wait until its time of the
  // last scan moves, within the limit.
  const auto lastScan = wifiInteger(*bus, device, wifiWirelessInterface, "LastScan");
  if (bus->call({wifiService,
                 device,
                 wifiWirelessInterface,
                 "RequestScan",
                 {platform::BusValue(platform::BusArray{"{sv}", {}})},
                 wifiCallLimit,
                 std::nullopt})) {
    const auto end = std::chrono::steady_clock::now() + wait_;
    // Asks every 200 ms until the time differs. Reaching the limit is no failure, and neither is a
    // refused request, which skips the wait: the points NetworkManager then lists are used.
    while (std::chrono::steady_clock::now() < end &&
           wifiInteger(*bus, device, wifiWirelessInterface, "LastScan") == lastScan)
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }

  auto points = bus->call({wifiService, device, wifiWirelessInterface, "GetAllAccessPoints", {}, wifiCallLimit, "ao"});
  if (!points) return core::WiFiScanReading::failed();

  core::WiFiScan scan;
  scan.own = *own.channel;
  for (const auto& item : *(*points)[0].items()) {
    const auto* path = item.text();
    if (!path) continue;
    const auto point = readPoint(*bus, *path);
    if (!point.channel || !point.strength) continue;
    scan.heard.push_back({*point.channel, signalFromPercent(*point.strength)});
  }
  scan.at = now_();
  // The kernel's own figure in dBm is exact; NetworkManager's percent is not.
  const auto kernelSignal = kernelTableSignal(interface);
  // The strength is read again because the first reading dates from before the scan. If it is now
  // missing, the first one stands in, and without either 0 percent gives -90.
  const auto again = readPoint(*bus, joined);
  scan.ownRSSI = kernelSignal ? *kernelSignal : signalFromPercent(again.strength.value_or(own.strength.value_or(0)));
  return core::WiFiScanReading::scanned(std::move(scan));
}

}  // namespace ombrelith::sampling
