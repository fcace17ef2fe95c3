// One nl80211 reply message's attributes, as the Wi-Fi reader takes them
// from the kernel: read as an interface, a scan result, a station and a
// wiphy, then turned into a scan as the reader does. Signals must stay in a
// radio's range and widths in the ones a channel can have.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "Platform/WirelessNetlink.h"
#include "Sampling/LiveWiFiScan.h"

namespace {

bool nl80211FuzzWidthIsKnown(int width) { return width == 20 || width == 40 || width == 80 || width == 160; }
bool nl80211FuzzSignalIsKnown(int dbm) { return dbm >= -127 && dbm <= 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith;
  const std::span<const std::uint8_t> bytes(data, size);
  if (!nl80211FuzzWidthIsKnown(platform::widthFromElements(bytes))) std::abort();

  platform::WirelessState state;
  state.interface = platform::parseWirelessInterface(bytes);
  if (auto bss = platform::parseWirelessBss(bytes)) {
    if (!nl80211FuzzWidthIsKnown(bss->widthMHz)) std::abort();
    if (bss->signalDbm && !nl80211FuzzSignalIsKnown(*bss->signalDbm)) std::abort();
    bss->joined = true;
    state.joined = bss;
    state.heard.push_back(*bss);
  }
  state.joinedSignalDbm = platform::parseStationSignal(bytes);
  if (state.joinedSignalDbm && (!nl80211FuzzSignalIsKnown(*state.joinedSignalDbm) || *state.joinedSignalDbm == 0))
    std::abort();
  platform::parseWiphyFrequencies(bytes, state.allowedFrequenciesMHz);

  const auto allowed = sampling::LiveWiFiScan::allowedChannels(state.allowedFrequenciesMHz);
  if (allowed.size() > state.allowedFrequenciesMHz.size()) std::abort();
  if (auto scan = sampling::LiveWiFiScan::scanFromKernel(state)) {
    if (!nl80211FuzzSignalIsKnown(scan->ownRSSI) || scan->heard.size() > state.heard.size()) std::abort();
  }
  return 0;
}
