#pragma once

// What sysfs says about the desk: the display connectors of the graphics
// cards (/sys/class/drm) with each monitor's EDID, the USB devices
// (/sys/bus/usb/devices), the Thunderbolt devices
// (/sys/bus/thunderbolt/devices), the USB-C ports with what their partner
// uses (/sys/class/typec), and the lid switch (/proc/acpi/button/lid).
// Everything is read afresh; a missing file leaves its figure empty.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/SystemRoots.h"

namespace ombrelith::platform {

// The facts of a monitor's EDID block that the desk shows.
struct EdidFacts {
  std::optional<std::string> name;   // the monitor-name descriptor (0xFC), trimmed
  std::optional<std::string> maker;  // the three-letter manufacturer code ("DEL", "SAM")
  // The picture's size: the preferred timing's millimetres, else the base
  // block's centimetres (bytes 21-22) times ten; 0 when unknown.
  std::int64_t widthMillimetres = 0;
  std::int64_t heightMillimetres = 0;
  // The preferred (first detailed) timing: the native mode; 0 without one.
  std::int64_t preferredWidth = 0;
  std::int64_t preferredHeight = 0;
  double preferredRefresh = 0;  // Hz
  friend bool operator==(const EdidFacts&, const EdidFacts&) = default;
};

// Reads the 128-byte base block; nothing when the bytes are fewer or the
// fixed header (00 FF FF FF FF FF FF 00) is missing. The checksum is not
// required: many monitors get it wrong and their facts are still good.
std::optional<EdidFacts> parseEdid(std::span<const std::uint8_t> bytes);

// One display connector of a card ("card0-eDP-1").
struct DrmConnector {
  std::string name;        // the sysfs name
  std::string kind;        // "eDP", "HDMI-A", "DP", "DVI-D"...
  std::uint32_t id = 0;    // the kernel's connector id, else its place among the connectors from 1
  bool isBuiltIn = false;  // a laptop's own panel: eDP, LVDS or DSI
  bool isConnected = false;
  // The first of the modes the kernel lists (the preferred one), in pixels.
  std::optional<std::pair<std::int64_t, std::int64_t>> firstMode;
  std::optional<EdidFacts> edid;
  friend bool operator==(const DrmConnector&, const DrmConnector&) = default;
};

// Every connector of every card, in card and then name order; writeback
// connectors (no display behind them) are left out.
std::vector<DrmConnector> drmConnectors(const SystemRoots& roots = {});

// A wired device on a USB or Thunderbolt bus.
struct BusDevice {
  std::string name;  // the product's name
  std::optional<std::string> maker;
  std::optional<std::string> speed;  // "480 Mb/s", "5 Gb/s", "20.0 Gb/s"
  friend bool operator==(const BusDevice&, const BusDevice&) = default;
};

// The USB devices, root hubs (the controllers themselves) and interfaces
// left out, in the order of the bus tree: bus, then port path, a hub before
// the devices behind it.
std::vector<BusDevice> usbDevices(const SystemRoots& roots = {});
// The Thunderbolt devices, the host's own router left out, in route order.
std::vector<BusDevice> thunderboltDevices(const SystemRoots& roots = {});

// One USB-C port: whether something is plugged in and what the port uses for
// it, in the words the desk's port rules read: "CC" for any partner, "USB"
// for its data, "DisplayPort" and "CIO" (Thunderbolt) for the alternate
// modes the partner offers.
struct TypecPort {
  int number = 0;  // port0 is 0
  bool hasPartner = false;
  std::vector<std::string> transports;
  friend bool operator==(const TypecPort&, const TypecPort&) = default;
};
std::vector<TypecPort> typecPorts(const SystemRoots& roots = {});

// The lid switch's state from /proc/acpi/button/lid/*/state: true for
// "closed", false for "open"; nothing without a lid.
std::optional<bool> lidClosedFromAcpi(const SystemRoots& roots = {});

}  // namespace ombrelith::platform
