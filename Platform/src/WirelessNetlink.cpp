#include "Platform/WirelessNetlink.h"

#include <linux/nl80211.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace ombrelith::platform {

namespace {

// One netlink attribute: its type (flags stripped) and payload.
struct NetlinkAttribute {
  std::uint16_t type = 0;
  std::span<const std::uint8_t> payload;
};

// Walks an attribute stream, stopping at the first header that does not fit:
// a length below the header's own or past the end ends the walk, never reads past it.
template <typename Visit>
void forEachNetlinkAttribute(std::span<const std::uint8_t> stream, Visit&& visit) {
  constexpr std::size_t header = 4;
  while (stream.size() >= header) {
    std::uint16_t length = 0, type = 0;
    std::memcpy(&length, stream.data(), 2);
    std::memcpy(&type, stream.data() + 2, 2);
    if (length < header || length > stream.size()) return;
    // The top two bits flag nesting and byte order, not the type.
    visit(NetlinkAttribute{static_cast<std::uint16_t>(type & 0x3fff), stream.subspan(header, length - header)});
    const std::size_t aligned = (static_cast<std::size_t>(length) + 3) & ~std::size_t{3};
    if (aligned >= stream.size()) return;
    stream = stream.subspan(aligned);
  }
}

std::optional<std::uint32_t> netlinkU32(std::span<const std::uint8_t> payload) {
  if (payload.size() < 4) return std::nullopt;
  std::uint32_t value = 0;
  std::memcpy(&value, payload.data(), 4);
  return value;
}

std::optional<std::int32_t> netlinkS32(std::span<const std::uint8_t> payload) {
  if (payload.size() < 4) return std::nullopt;
  std::int32_t value = 0;
  std::memcpy(&value, payload.data(), 4);
  return value;
}

// Signals are kept within what a radio can report: -127 to 0 dBm.
int clampedDbm(std::int64_t dbm) { return static_cast<int>(std::clamp<std::int64_t>(dbm, -127, 0)); }

// The width of a VHT-style segment pair: 160 when the second centre sits 8
// channels from the first (the 160-MHz form), else 80 (80+80 or no second).
int widthOfSegments(int first, int second) { return second != 0 && std::abs(second - first) == 8 ? 160 : 80; }

}  // namespace

std::optional<int> widthFromCode(std::uint32_t code) {
  switch (code) {
    case NL80211_CHAN_WIDTH_20_NOHT:
    case NL80211_CHAN_WIDTH_20:
      return 20;
    case NL80211_CHAN_WIDTH_40:
      return 40;
    case NL80211_CHAN_WIDTH_80:
    case NL80211_CHAN_WIDTH_80P80:
      return 80;
    case NL80211_CHAN_WIDTH_160:
      return 160;
    case NL80211_CHAN_WIDTH_5:
      return 5;
    case NL80211_CHAN_WIDTH_10:
      return 10;
    default:
      return std::nullopt;
  }
}

int widthFromElements(std::span<const std::uint8_t> elements) {
  int ht = 20;
  std::optional<int> vht, he;
  while (elements.size() >= 2) {
    const std::uint8_t id = elements[0], length = elements[1];
    if (length > elements.size() - 2) break;
    const auto data = elements.subspan(2, length);
    if (id == 61 && data.size() >= 2) {
      // HT operation: a secondary channel above (1) or below (3), and the
      // station may use the 40-MHz channel (bit 2).
      const auto offset = data[1] & 0x3;
      if ((offset == 1 || offset == 3) && (data[1] & 0x4)) ht = 40;
    } else if (id == 192 && data.size() >= 3) {
      // VHT operation: 0 leaves it to HT, 1 is 80 (or 160 by its centres), 2 is 160, 3 is 80+80.
      switch (data[0]) {
        case 1:
          vht = widthOfSegments(data[1], data[2]);
          break;
        case 2:
          vht = 160;
          break;
        case 3:
          vht = 80;
          break;
        default:
          break;
      }
    } else if (id == 255 && data.size() >= 7 && data[0] == 36) {
      // HE operation: 3 bytes of parameters, the BSS colour, 2 bytes of basic
      // rates; then, each when its flag is set, VHT operation (3 bytes), a
      // co-hosted BSS index (1) and the 6 GHz operation information (5).
      const std::uint32_t parameters = data[1] | (data[2] << 8) | (data[3] << 16);
      std::size_t at = 1 + 6;
      if (parameters & (1u << 14)) at += 3;
      if (parameters & (1u << 15)) at += 1;
      if ((parameters & (1u << 17)) && data.size() >= at + 4) {
        // Primary channel, control (width in bits 0-1), centre 0, centre 1.
        switch (data[at + 1] & 0x3) {
          case 0:
            he = 20;
            break;
          case 1:
            he = 40;
            break;
          case 2:
            he = 80;
            break;
          default:
            he = widthOfSegments(data[at + 2], data[at + 3]);
            break;
        }
      }
    }
    elements = elements.subspan(2 + length);
  }
  if (he) return *he;
  if (vht) return *vht;
  return ht;
}

std::optional<WirelessInterface> parseWirelessInterface(std::span<const std::uint8_t> attributes) {
  WirelessInterface found;
  bool hasIndex = false;
  forEachNetlinkAttribute(attributes, [&](const NetlinkAttribute& attribute) {
    switch (attribute.type) {
      case NL80211_ATTR_IFINDEX:
        if (auto value = netlinkU32(attribute.payload)) found.index = *value, hasIndex = true;
        break;
      case NL80211_ATTR_IFNAME: {
        // A C string; stop at its terminator, wherever it is.
        const auto* text = reinterpret_cast<const char*>(attribute.payload.data());
        found.name.assign(text, std::find(text, text + attribute.payload.size(), '\0'));
        break;
      }
      case NL80211_ATTR_WIPHY:
        found.wiphy = netlinkU32(attribute.payload).value_or(0);
        break;
      case NL80211_ATTR_IFTYPE:
        found.type = netlinkU32(attribute.payload).value_or(0);
        break;
      case NL80211_ATTR_WIPHY_FREQ:
        found.frequencyMHz = netlinkU32(attribute.payload);
        break;
      case NL80211_ATTR_CHANNEL_WIDTH:
        if (auto code = netlinkU32(attribute.payload)) found.widthMHz = widthFromCode(*code);
        break;
      default:
        break;
    }
  });
  if (!hasIndex) return std::nullopt;
  return found;
}

std::optional<WirelessBss> parseWirelessBss(std::span<const std::uint8_t> attributes) {
  std::optional<WirelessBss> result;
  forEachNetlinkAttribute(attributes, [&](const NetlinkAttribute& outer) {
    if (outer.type != NL80211_ATTR_BSS || result) return;
    WirelessBss bss;
    bool hasFrequency = false;
    std::optional<int> percent;
    forEachNetlinkAttribute(outer.payload, [&](const NetlinkAttribute& attribute) {
      switch (attribute.type) {
        case NL80211_BSS_BSSID:
          if (attribute.payload.size() >= bss.bssid.size())
            std::copy_n(attribute.payload.begin(), bss.bssid.size(), bss.bssid.begin());
          break;
        case NL80211_BSS_FREQUENCY:
          if (auto value = netlinkU32(attribute.payload)) bss.frequencyMHz = *value, hasFrequency = true;
          break;
        case NL80211_BSS_SIGNAL_MBM:
          if (auto value = netlinkS32(attribute.payload)) bss.signalDbm = clampedDbm(*value / 100);
          break;
        case NL80211_BSS_SIGNAL_UNSPEC:
          if (!attribute.payload.empty()) percent = attribute.payload[0];
          break;
        case NL80211_BSS_STATUS:
          if (auto value = netlinkU32(attribute.payload))
            bss.joined = *value == NL80211_BSS_STATUS_ASSOCIATED || *value == NL80211_BSS_STATUS_IBSS_JOINED;
          break;
        case NL80211_BSS_INFORMATION_ELEMENTS:
          bss.widthMHz = widthFromElements(attribute.payload);
          break;
        default:
          break;
      }
    });
    // A driver without dBm reports 0-100; read it as NetworkManager's scale
    // (120 + dBm, 30 or less being -90).
    if (!bss.signalDbm && percent) bss.signalDbm = std::clamp(*percent, 30, 100) - 120;
    if (hasFrequency) result = bss;
  });
  return result;
}

std::optional<int> parseStationSignal(std::span<const std::uint8_t> attributes) {
  std::optional<int> last, average;
  forEachNetlinkAttribute(attributes, [&](const NetlinkAttribute& outer) {
    if (outer.type != NL80211_ATTR_STA_INFO) return;
    forEachNetlinkAttribute(outer.payload, [&](const NetlinkAttribute& attribute) {
      if (attribute.payload.empty()) return;
      // One signed byte of dBm.
      const int dbm = static_cast<std::int8_t>(attribute.payload[0]);
      if (attribute.type == NL80211_STA_INFO_SIGNAL) last = clampedDbm(dbm);
      if (attribute.type == NL80211_STA_INFO_SIGNAL_AVG) average = clampedDbm(dbm);
    });
  });
  // A signal of 0 dBm is the driver saying it has none.
  if (last == 0) last.reset();
  if (average == 0) average.reset();
  return last ? last : average;
}

std::optional<std::uint32_t> parseWiphyFrequencies(std::span<const std::uint8_t> attributes,
                                                   std::vector<std::uint32_t>& frequencies) {
  std::optional<std::uint32_t> index;
  forEachNetlinkAttribute(attributes, [&](const NetlinkAttribute& outer) {
    if (outer.type == NL80211_ATTR_WIPHY) index = netlinkU32(outer.payload);
    if (outer.type != NL80211_ATTR_WIPHY_BANDS) return;
    forEachNetlinkAttribute(outer.payload, [&](const NetlinkAttribute& band) {
      forEachNetlinkAttribute(band.payload, [&](const NetlinkAttribute& bandAttribute) {
        if (bandAttribute.type != NL80211_BAND_ATTR_FREQS) return;
        forEachNetlinkAttribute(bandAttribute.payload, [&](const NetlinkAttribute& frequency) {
          std::optional<std::uint32_t> megahertz;
          bool disabled = false;
          forEachNetlinkAttribute(frequency.payload, [&](const NetlinkAttribute& attribute) {
            if (attribute.type == NL80211_FREQUENCY_ATTR_FREQ) megahertz = netlinkU32(attribute.payload);
            if (attribute.type == NL80211_FREQUENCY_ATTR_DISABLED) disabled = true;
          });
          if (megahertz && !disabled) frequencies.push_back(*megahertz);
        });
      });
    });
  });
  return index;
}

}  // namespace ombrelith::platform
