#include "Core/Network/NetworkHistory.h"

#include <limits>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/Localized.h"

namespace ombrelith::core {

std::string title(NetworkKind kind) {
  switch (kind) {
    // Product-like names stay the same in every language.
    case NetworkKind::wifi: return "Wi-Fi";
    case NetworkKind::ethernet: return "Ethernet";
    case NetworkKind::vpn: return "VPN";
    // Translator comment: Network kind: a connection the system counts as metered (a phone's hotspot)
    case NetworkKind::hotspot: return localized("Metered connection");
    // Translator comment: Network kind
    case NetworkKind::cellular: return localized("Cellular");
    // Translator comment: Network kind
    case NetworkKind::other: return localized("Other network");
    // Translator comment: Network kind: no connection
    case NetworkKind::offline: return localized("Offline");
    // Translator comment: Network kind: the computer slept, nothing recorded
    case NetworkKind::asleep: return localized("Asleep");
  }
  return {};
}

std::int64_t WiFiReading::snr() const {
  std::int64_t margin = 0;
  if (!__builtin_sub_overflow(rssi, noise, &margin)) return margin;
  return rssi > noise ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

OMBRELITH_JSON_FIELDS(NetworkChange);
OMBRELITH_JSON_FIELDS(WiFiReading);

}  // namespace ombrelith::core
