/*
 * Extracts display names and wired devices from the system profiler's JSON, and turns port
 * descriptions and transport names into what a desk view shows. JSON of an unexpected shape yields
 * an empty result rather than an error. The port functions build on one another's conventions:
 * sorting and choosing the connection text rely on the names that portName produces and on the
 * contents derived from the transports.
 */
#include "Sampling/DeskParsing.h"

#include <algorithm>
#include <charconv>
#include <tuple>

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::sampling {

namespace {

using DeskJson = core::json::Value;

// Trees deeper than this are not walked further: the profiler's are a few
// levels, and a hostile one must not take the stack.
constexpr int deskTreeDepthLimit = 32;

// The result points into the given object, so the parsed document must outlive it. Null covers a
// missing key as well as a value that is not a list.
const DeskJson* deskList(const DeskJson& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_array()) return nullptr;
  return &*found;
}

std::optional<std::string> deskText(const DeskJson& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// The items of the profiler's top-level list for a data type; null when the
// document is not that shape.
const DeskJson* profilerItems(const std::optional<DeskJson>& document, const char* type) {
  if (!document) return nullptr;
  return deskList(*document, type);
}

std::optional<DeskJson> parseDeskJson(std::string_view json) {
  auto parsed = core::json::parse(json);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

// Parents are listed before their children. Items at depth 0 are not listed themselves, only what
// lies below them, and an item without a name is left out while its children are still walked.
void walkUSB(const DeskJson& items, int depth, std::vector<core::DeskDetails::WiredDevice>& out) {
  if (depth > deskTreeDepthLimit) return;
  for (const auto& item : items) {
    if (!item.is_object()) continue;
    if (depth >= 1) {
      if (auto name = deskText(item, "_name"))
        out.push_back({std::move(*name), deskText(item, "USBDeviceKeyVendorName"),
                       deskText(item, "USBDeviceKeyLinkSpeed"), false});
    }
    if (const auto* children = deskList(item, "_items")) walkUSB(*children, depth + 1, out);
  }
}

// Lists named items at every depth, unlike the USB walk; the caller skips the top level by
// starting from its children.
void walkThunderbolt(const DeskJson& items, int depth, std::vector<core::DeskDetails::WiredDevice>& out) {
  if (depth > deskTreeDepthLimit) return;
  for (const auto& item : items) {
    if (!item.is_object()) continue;
    if (auto name = deskText(item, "_name")) {
      // The current speed is preferred, and the mode stands in when there is none.
      auto speed = deskText(item, "current_speed_key");
      if (!speed) speed = deskText(item, "mode_key");
      out.push_back({std::move(*name), deskText(item, "vendor_name_key"), std::move(speed), true});
    }
    if (const auto* children = deskList(item, "_items")) walkThunderbolt(*children, depth + 1, out);
  }
}

bool carries(const core::DeskDetails::Port& port, core::DeskPortContent content) {
  return std::find(port.carries.begin(), port.carries.end(), content) != port.carries.end();
}

}  // namespace

std::map<std::uint32_t, std::string> DeskParsing::displayNames(std::string_view json) {
  std::map<std::uint32_t, std::string> names;
  const auto document = parseDeskJson(json);
  const auto* items = profilerItems(document, "SPDisplaysDataType");
  if (!items) return names;
  for (const auto& item : *items) {
    const auto* displays = deskList(item, "spdisplays_ndrvs");
    if (!displays) continue;
    for (const auto& display : *displays) {
      const auto idText = deskText(display, "_spdisplays_displayID");
      auto name = deskText(display, "_name");
      if (!idText || !name) continue;
      std::uint32_t id = 0;
      const auto [end, error] = std::from_chars(idText->data(), idText->data() + idText->size(), id);
      // The whole text must be a decimal number that fits 32 bits. "12a" stops before the end and
      // "4294967296" is out of range, so both displays are skipped.
      if (error != std::errc() || end != idText->data() + idText->size() || idText->empty()) continue;
      // When an id appears twice, the later entry wins.
      names.insert_or_assign(id, *name == "Color LCD" ? std::string("Built-in display") : std::move(*name));
    }
  }
  return names;
}

std::vector<core::DeskDetails::WiredDevice> DeskParsing::usbDevices(std::string_view json) {
  std::vector<core::DeskDetails::WiredDevice> devices;
  const auto document = parseDeskJson(json);
  if (const auto* items = profilerItems(document, "SPUSBHostDataType")) walkUSB(*items, 0, devices);
  return devices;
}

std::vector<core::DeskDetails::WiredDevice> DeskParsing::thunderboltDevices(std::string_view json) {
  std::vector<core::DeskDetails::WiredDevice> devices;
  const auto document = parseDeskJson(json);
  const auto* items = profilerItems(document, "SPThunderboltDataType");
  if (!items) return devices;
  // The top-level items are passed over, and only what is nested in them is listed.
  for (const auto& item : *items)
    if (const auto* children = deskList(item, "_items")) walkThunderbolt(*children, 1, devices);
  return devices;
}

// Drops a leading "Port-" and splits the rest at "@", so "Port-USB-C@1" becomes "USB-C 1". MagSafe
// and HDMI ports lose their number: "Port-HDMI@1" becomes "HDMI".
std::string DeskParsing::portName(std::string_view description) {
  std::string_view rest = description;
  if (rest.starts_with("Port-")) rest.remove_prefix(5);
  std::vector<std::string_view> pieces;
  // Empty pieces are skipped. The bound includes the end of the text, and the step past the last
  // "@" or the end is what finishes the loop.
  for (std::size_t start = 0; start <= rest.size();) {
    auto at = rest.find('@', start);
    if (at == std::string_view::npos) at = rest.size();
    if (at > start) pieces.push_back(rest.substr(start, at - start));
    start = at + 1;
  }
  // With no pieces, the text was empty or nothing but "@" signs, and it is returned as it stands.
  std::string name(pieces.empty() ? rest : pieces[0]);
  if (name.starts_with("MagSafe")) return "MagSafe";
  if (name == "HDMI") return name;
  // Pieces after the second are dropped.
  if (pieces.size() >= 2) return std::string(pieces[0]) + " " + std::string(pieces[1]);
  return name;
}

// The order of the result is fixed, whatever the order of the transports, and any number of USB
// transports gives a single entry.
std::vector<core::DeskPortContent> DeskParsing::contents(const std::vector<std::string>& transports) {
  using C = core::DeskPortContent;
  auto has = [&](std::string_view word) {
    return std::find(transports.begin(), transports.end(), word) != transports.end();
  };
  std::vector<C> out;
  if (has("DisplayPort")) out.push_back(C::display);
  if (has("CIO")) out.push_back(C::thunderbolt);
  if (std::any_of(transports.begin(), transports.end(), [](const std::string& t) { return t.starts_with("USB"); }))
    out.push_back(C::usb);
  // CC counts as power only when nothing else was found: "CC" alone gives power, "CC" with "USB2"
  // gives just usb.
  if (out.empty() && has("CC")) out.push_back(C::power);
  return out;
}

// USB-C ports come first, then HDMI, then the others, so MagSafe, HDMI, USB-C 2, USB-C 1 becomes
// USB-C 1, USB-C 2, HDMI, MagSafe. Names compare as text, which would put "USB-C 10" before "USB-C
// 2".
std::vector<core::DeskDetails::Port> DeskParsing::sortedPorts(std::vector<core::DeskDetails::Port> ports) {
  auto rank = [](const core::DeskDetails::Port& port) {
    if (port.name.starts_with("USB-C")) return std::tuple(0, std::string_view(port.name));
    if (port.name == "HDMI") return std::tuple(1, std::string_view());
    return std::tuple(2, std::string_view(port.name));
  };
  // The ranks hold views into the port names, so they are made anew for each comparison and not
  // kept while the sort moves ports around.
  std::stable_sort(ports.begin(), ports.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
  return ports;
}

// Names the port an external display hangs on, but only when there is no doubt: exactly one
// external display and exactly one port carrying display or Thunderbolt. Two such ports give no
// answer, even with a single display.
std::optional<std::string> DeskParsing::connection(std::int64_t externalDisplays,
                                                   const std::vector<core::DeskDetails::Port>& ports) {
  using C = core::DeskPortContent;
  const core::DeskDetails::Port* only = nullptr;
  int selected = 0;
  for (const auto& port : ports) {
    // One test for both contents, so a port that carries the two is counted once.
    if (carries(port, C::display) || carries(port, C::thunderbolt)) {
      only = &port;
      ++selected;
    }
  }
  if (externalDisplays != 1 || selected != 1) return std::nullopt;
  if (only->name == "HDMI") return only->name;
  // Checked before the plain name, so a port with both display and Thunderbolt reads "Thunderbolt
  // (USB-C 1)".
  if (carries(*only, C::thunderbolt)) return "Thunderbolt (" + only->name + ")";
  return only->name;
}

}  // namespace ombrelith::sampling
