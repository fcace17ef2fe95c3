// The kernel tables the network details reader reads: /proc/net/wireless for
// a radio's levels and /proc/net/route for the router. Whatever the text, an
// interface the reader finds joined must also have levels, and a gateway is
// a dotted IPv4 address.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Sampling/LiveNetworkDetails.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ombrelith::sampling::LiveNetworkDetails;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto joined = LiveNetworkDetails::joinedWirelessInterface(text)) {
    auto levels = LiveNetworkDetails::parseWirelessLevels(text, *joined);
    if (!levels || levels->signal == 0) std::abort();
  }
  for (std::string_view name : {"wlp2s0", "eth0", "wg0"}) {
    (void)LiveNetworkDetails::parseWirelessLevels(text, name);
    if (auto gateway = LiveNetworkDetails::parseIPv4Gateway(text, name))
      if (gateway->empty() || gateway->size() > 15) std::abort();
  }
  return 0;
}
