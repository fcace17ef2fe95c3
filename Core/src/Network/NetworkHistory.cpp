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
    // Translator comment: Network kind: an iPhone's hotspot
    case NetworkKind::hotspot: return localized("Personal Hotspot");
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

void toJSON(json::Value& out, const NetworkChange& c, json::Encoder& e) {
  json::ObjectWriter(out, e).field("at", c.at).field("kind", c.kind).field("interface", c.interface);
}

void fromJSON(const json::Value& in, NetworkChange& c, json::Decoder& d) {
  json::ObjectReader o(in, d);
  c = NetworkChange{o.required<Date>("at"), o.required<NetworkKind>("kind"), o.optional<std::string>("interface")};
}

void toJSON(json::Value& out, const WiFiReading& r, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("at", r.at)
      .field("rssi", r.rssi)
      .field("noise", r.noise)
      .field("transmitRate", r.transmitRate)
      .field("channel", r.channel);
}

void fromJSON(const json::Value& in, WiFiReading& r, json::Decoder& d) {
  json::ObjectReader o(in, d);
  r = WiFiReading{o.required<Date>("at"), o.required<std::int64_t>("rssi"), o.required<std::int64_t>("noise"),
                  o.required<double>("transmitRate"), o.optional<std::int64_t>("channel")};
}

}  // namespace ombrelith::core
