/*
 * Gathers facts about attached hardware from the kernel's sys and proc folders under the given
 * roots: display connectors, USB and Thunderbolt devices, USB-C ports and the lid. Each query
 * walks its folder afresh and keeps nothing between calls. Entries whose names do not parse are
 * skipped, while an unreadable attribute leaves its field empty or on a fallback. Connectors and
 * bus devices are sorted, so their order does not depend on how the folder was listed. parseEdid
 * works on bytes alone, and drmConnectors feeds it each connector's edid file.
 */
#include "Platform/DeskHardware.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "Core/Foundation/Files.h"
#include "Platform/FolderEntries.h"
#include "Platform/TextFields.h"

namespace ombrelith::platform {

namespace {

constexpr std::size_t edidBlockBytes = 128;

// The text ends at the first newline or zero byte, and padding spaces are cut; a field with
// nothing left gives no text.
std::optional<std::string> edidText(std::span<const std::uint8_t> field) {
  std::string text;
  for (auto byte : field) {
    if (byte == 0x0a || byte == 0) break;
    // Descriptor texts are ASCII; anything else would not be shown right.
    text.push_back(byte >= 0x20 && byte < 0x7f ? static_cast<char>(byte) : '?');
  }
  auto kept = trimmed(text, " ");
  if (kept.empty()) return std::nullopt;
  return std::string(kept);
}

// The kind may hold a dash itself, so the number is cut at the last one: "card0-HDMI-A-1" gives
// "HDMI-A" and "card0-eDP-1" gives "eDP". A name without a dash gives an empty kind.
std::string connectorKind(std::string_view name) {
  // "card0-HDMI-A-1": the card, then the kind, then the connector's number.
  const auto dash = name.find('-');
  if (dash == std::string_view::npos) return {};
  auto rest = name.substr(dash + 1);
  const auto last = rest.rfind('-');
  return std::string(last == std::string_view::npos ? rest : rest.substr(0, last));
}

std::optional<std::pair<std::int64_t, std::int64_t>> firstModeOf(const std::filesystem::path& file) {
  auto text = readTrimmedText(file, 64 * 1024);
  if (!text) return std::nullopt;
  std::optional<std::pair<std::int64_t, std::int64_t>> mode;
  bool first = true;
  // The flag makes every line after the first a no-op, so a first line that does not parse gives
  // no mode instead of falling through to the second.
  forEachLine(*text, [&](std::string_view line) {
    if (!first) return;
    first = false;
    // "1920x1080", or "1920x1080i" for an interlaced mode.
    const auto x = line.find('x');
    if (x == std::string_view::npos) return;
    auto height = line.substr(x + 1);
    while (!height.empty() && (height.back() < '0' || height.back() > '9')) height.remove_suffix(1);
    auto w = parseNumber<std::int64_t>(line.substr(0, x));
    auto h = parseNumber<std::int64_t>(height);
    if (w && h) mode = std::pair(*w, *h);
  });
  return mode;
}

// "1-1.4.2" as (1, 1, 4, 2); nothing for names that are no device's.
std::optional<std::vector<int>> usbPortPath(std::string_view name) {
  const auto dash = name.find('-');
  if (dash == std::string_view::npos || name.find(':') != std::string_view::npos) return std::nullopt;
  std::vector<int> path;
  auto bus = parseNumber<int>(name.substr(0, dash));
  if (!bus) return std::nullopt;
  path.push_back(*bus);
  for (auto piece : splitWords(name.substr(dash + 1), ".")) {
    auto port = parseNumber<int>(piece);
    if (!port) return std::nullopt;
    path.push_back(*port);
  }
  if (path.size() < 2) return std::nullopt;
  return path;
}

// The kernel writes the speed in Mb/s ("1.5", "480", "5000"); whole
// gigabits read better as such.
std::optional<std::string> usbSpeedText(const std::optional<std::string>& megabits) {
  if (!megabits) return std::nullopt;
  auto value = parseNumber<std::uint64_t>(*megabits);
  // "5000" becomes "5 Gb/s", while "2500", "480" and "1.5" keep their figure in Mb/s. Text that is
  // no number gives nothing.
  if (value && *value >= 1000 && *value % 1000 == 0) return std::to_string(*value / 1000) + " Gb/s";
  if (!value && !parseNumber<double>(*megabits)) return std::nullopt;
  return *megabits + " Mb/s";
}

}  // namespace

// Reads the first 128-byte block only. The length check comes first because every fixed offset
// below relies on it.
std::optional<EdidFacts> parseEdid(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t header[] = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
  if (bytes.size() < edidBlockBytes || !std::equal(std::begin(header), std::end(header), bytes.begin()))
    return std::nullopt;
  EdidFacts facts;

  // Manufacturer: three letters of five bits each, big-endian, 1 is "A".
  const unsigned maker = (unsigned{bytes[8]} << 8) | bytes[9];
  std::string letters;
  for (int shift : {10, 5, 0}) {
    // For example 0x0443 splits into 1, 2 and 3, which is "ABC". A value outside 1 to 26 adds no
    // letter, and with fewer than three the maker stays unset.
    const unsigned letter = (maker >> shift) & 0x1f;
    if (letter >= 1 && letter <= 26) letters.push_back(static_cast<char>('A' + letter - 1));
  }
  if (letters.size() == 3) facts.maker = letters;

  // These two bytes are whole centimetres; a timing descriptor below may replace them with exact
  // millimetres.
  facts.widthMillimetres = std::int64_t{bytes[21]} * 10;
  facts.heightMillimetres = std::int64_t{bytes[22]} * 10;

  bool preferredSeen = false;
  // Four descriptors of 18 bytes start at 54, 72, 90 and 108; the last ends at 126, before the
  // block's final two bytes.
  for (std::size_t at = 54; at + 18 <= 126; at += 18) {
    const auto d = bytes.subspan(at, 18);
    const unsigned clock = unsigned{d[0]} | (unsigned{d[1]} << 8);  // 10 kHz units
    // A clock other than zero marks a timing, and the first timing is the preferred one. Zero
    // marks a descriptor of another sort, such as a text.
    if (clock != 0) {
      if (preferredSeen) continue;
      preferredSeen = true;
      // Each value has twelve bits: the low eight in a byte of its own, the high four in a byte
      // shared with its neighbour. With d[2] = 0x80, d[3] = 0x18 and d[4] = 0x71, hActive is 0x780
      // (1920) and hBlank is 0x118 (280).
      const std::int64_t hActive = d[2] | ((d[4] & 0xf0) << 4), hBlank = d[3] | ((d[4] & 0x0f) << 8);
      const std::int64_t vActive = d[5] | ((d[7] & 0xf0) << 4), vBlank = d[6] | ((d[7] & 0x0f) << 8);
      facts.preferredWidth = hActive;
      facts.preferredHeight = vActive;
      const std::int64_t total = (hActive + hBlank) * (vActive + vBlank);
      // The refresh rate is the pixel clock over all pixels of a frame, blanking included, rounded
      // to hundredths: a clock of 14850 with 2200 by 1125 pixels gives 148,500,000 / 2,475,000 =
      // 60. A total of zero would divide by zero.
      if (total > 0) facts.preferredRefresh = std::round(clock * 10'000.0 / static_cast<double>(total) * 100) / 100;
      const std::int64_t hMillimetres = d[12] | ((d[14] & 0xf0) << 4), vMillimetres = d[13] | ((d[14] & 0x0f) << 8);
      // Both sizes must be given, or the centimetre figures stay; the pair is never mixed from two
      // sources.
      if (hMillimetres > 0 && vMillimetres > 0) {
        facts.widthMillimetres = hMillimetres;
        facts.heightMillimetres = vMillimetres;
      }
    } else if (d[2] == 0 && d[3] == 0xfc && !facts.name) {
      // Tag 0xfc marks the display's name, held in the last 13 bytes; the first one with any text
      // is kept.
      facts.name = edidText(d.subspan(5, 13));
    }
  }
  return facts;
}

std::vector<DrmConnector> drmConnectors(const SystemRoots& roots) {
  std::vector<std::tuple<int, std::string, std::filesystem::path>> found;
  for (const auto& entry : entriesOf(roots.sys / "class" / "drm")) {
    const auto name = entry.filename().string();
    if (!name.starts_with("card")) continue;
    const auto dash = name.find('-');
    // A name without a dash, such as "card0", is the card itself and not a connector.
    if (dash == std::string::npos) continue;
    auto card = parseNumber<int>(std::string_view(name).substr(4, dash - 4));
    if (!card) continue;
    found.emplace_back(*card, name, entry);
  }
  // The card is compared as a number, so card2 comes before card10; connectors of one card follow
  // by name.
  std::sort(found.begin(), found.end());

  std::vector<DrmConnector> connectors;
  std::uint32_t place = 0;
  for (const auto& [card, name, folder] : found) {
    // Counted before writeback connectors are skipped, so leaving them out does not shift the
    // fallback ids of those after them.
    ++place;
    DrmConnector connector;
    connector.name = name;
    connector.kind = connectorKind(name);
    if (connector.kind == "Writeback") continue;
    connector.isBuiltIn = connector.kind == "eDP" || connector.kind == "LVDS" || connector.kind == "DSI";
    // A status that cannot be read counts as not connected.
    connector.isConnected = readTrimmedText(folder / "status") == "connected";
    auto id = readTrimmedText(folder / "connector_id");
    auto parsed = id ? parseNumber<std::uint32_t>(*id) : std::nullopt;
    connector.id = parsed ? *parsed : place;
    connector.firstMode = firstModeOf(folder / "modes");
    if (auto edid = core::readFile(folder / "edid", 32 * 1024); edid && !edid->empty())
      connector.edid = parseEdid(std::span(reinterpret_cast<const std::uint8_t*>(edid->data()), edid->size()));
    connectors.push_back(std::move(connector));
  }
  return connectors;
}

std::vector<BusDevice> usbDevices(const SystemRoots& roots) {
  std::vector<std::pair<std::vector<int>, BusDevice>> found;
  for (const auto& entry : entriesOf(roots.sys / "bus" / "usb" / "devices")) {
    const auto name = entry.filename().string();
    auto path = usbPortPath(name);
    if (!path) continue;  // a root hub ("usb1") or an interface ("1-1:1.0")
    BusDevice device;
    device.name = readAttribute(entry / "product").value_or("USB device");
    device.maker = readAttribute(entry / "manufacturer");
    device.speed = usbSpeedText(readAttribute(entry / "speed"));
    found.emplace_back(std::move(*path), std::move(device));
  }
  // Paths compare number by number, so a hub comes right before the devices behind it, and port 10
  // after port 2: (1, 2), (1, 2, 1), (1, 10).
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<BusDevice> devices;
  for (auto& [path, device] : found) devices.push_back(std::move(device));
  return devices;
}

std::vector<BusDevice> thunderboltDevices(const SystemRoots& roots) {
  std::vector<std::pair<std::pair<int, std::uint64_t>, BusDevice>> found;
  for (const auto& entry : entriesOf(roots.sys / "bus" / "thunderbolt" / "devices")) {
    const auto name = entry.filename().string();
    // Routers are "<domain>-<route in hex>"; the host's own is route 0.
    const auto dash = name.find('-');
    if (dash == std::string::npos || name.find(':') != std::string::npos) continue;
    auto domain = parseNumber<int>(std::string_view(name).substr(0, dash));
    auto route = parseNumber<std::uint64_t>(std::string_view(name).substr(dash + 1), 16);
    if (!domain || !route || *route == 0) continue;
    BusDevice device;
    device.name = readAttribute(entry / "device_name").value_or("Thunderbolt device");
    device.maker = readAttribute(entry / "vendor_name");
    device.speed = readAttribute(entry / "rx_speed");
    found.emplace_back(std::pair(*domain, *route), std::move(device));
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<BusDevice> devices;
  for (auto& [route, device] : found) devices.push_back(std::move(device));
  return devices;
}

std::vector<TypecPort> typecPorts(const SystemRoots& roots) {
  const auto folder = roots.sys / "class" / "typec";
  std::vector<TypecPort> ports;
  for (const auto& [number, port] : numberedEntries(folder, "port")) {
    TypecPort out;
    out.number = number;
    const auto partner = folder / ("port" + std::to_string(number) + "-partner");
    std::error_code error;
    // With the error argument a failed check does not throw; it counts as no partner.
    out.hasPartner = std::filesystem::is_directory(partner, error);
    if (out.hasPartner) {
      // Any partner gets these two; its alternate modes can only add to them.
      out.transports = {"CC", "USB"};
      for (const auto& [mode, modeFolder] : numberedEntries(partner, partner.filename().string() + ".")) {
        auto svid = readTrimmedText(modeFolder / "svid");
        auto value = svid ? parseNumber<unsigned>(*svid, 16) : std::nullopt;
        if (!value) continue;
        // The standard's identifiers: VESA's for DisplayPort, Intel's for Thunderbolt.
        const char* transport = *value == 0xff01 ? "DisplayPort" : *value == 0x8087 ? "CIO" : nullptr;
        // Two modes may carry the same identifier, but a transport is listed once.
        if (transport && std::find(out.transports.begin(), out.transports.end(), transport) == out.transports.end())
          out.transports.emplace_back(transport);
      }
    }
    ports.push_back(std::move(out));
  }
  return ports;
}

// The first lid whose state says either word decides. Without one the answer is unknown, which is
// not the same as open.
std::optional<bool> lidClosedFromAcpi(const SystemRoots& roots) {
  for (const auto& lid : entriesOf(roots.proc / "acpi" / "button" / "lid")) {
    auto text = readTrimmedText(lid / "state");
    if (!text) continue;
    if (text->find("closed") != std::string::npos) return true;
    if (text->find("open") != std::string::npos) return false;
  }
  return std::nullopt;
}

}  // namespace ombrelith::platform
