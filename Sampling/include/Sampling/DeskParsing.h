#pragma once

// The pure half of the desk reader: the system profiler's JSON (displays, USB
// and Thunderbolt trees), port names and what a port's active transports
// carry, and the connection text of an external display. No state.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Analyses/DeskDetails.h"

namespace ombrelith::sampling {

struct DeskParsing {
  DeskParsing() = delete;

  // Display id to name from "SPDisplaysDataType" → items → "spdisplays_ndrvs"
  // → "_spdisplays_displayID" (a decimal text) and "_name"; "Color LCD" reads
  // "Built-in display", a later entry of the same id wins. Empty when the
  // text is not that shape.
  static std::map<std::uint32_t, std::string> displayNames(std::string_view json);

  // The devices of "SPUSBHostDataType" below its top-level items, depth
  // first, each before its children.
  static std::vector<core::DeskDetails::WiredDevice> usbDevices(std::string_view json);
  // The devices of "SPThunderboltDataType" below its top-level items; the
  // speed is "current_speed_key", else "mode_key".
  static std::vector<core::DeskDetails::WiredDevice> thunderboltDevices(std::string_view json);

  // "Port-USB-C@1" reads "USB-C 1", anything beginning "MagSafe" reads
  // "MagSafe", "HDMI" stays.
  static std::string portName(std::string_view description);
  // display for "DisplayPort", thunderbolt for "CIO", usb for any "USB...",
  // and power for "CC" only when none of those.
  static std::vector<core::DeskPortContent> contents(const std::vector<std::string>& transports);
  // USB-C ports by name, then "HDMI", then the rest by name; stable.
  static std::vector<core::DeskDetails::Port> sortedPorts(std::vector<core::DeskDetails::Port> ports);
  // With exactly one external display and exactly one port carrying a
  // display or Thunderbolt: "HDMI", "Thunderbolt (<port>)" or the port's
  // name; otherwise nothing.
  static std::optional<std::string> connection(std::int64_t externalDisplays,
                                               const std::vector<core::DeskDetails::Port>& ports);
};

}  // namespace ombrelith::sampling
