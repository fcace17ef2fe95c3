#pragma once

// The desk now: every display the computer drives, its own ports and the
// devices attached by wire, and whether the lid is closed. The Devices page
// replaces what it shows only when a new reading differs.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

// What a port carries.
enum class DeskPortContent { display, thunderbolt, usb, power };

struct DeskDetails {
  struct Display {
    std::uint32_t id = 0;  // the system's identifier of the display
    std::string name;
    bool isBuiltIn = false;
    bool isMain = false;
    std::int64_t nativeWidth = 0;  // pixels
    std::int64_t nativeHeight = 0;
    std::int64_t looksLikeWidth = 0;  // the desktop's layout size, in points
    std::int64_t looksLikeHeight = 0;
    double refreshRate = 0;                 // hertz
    std::optional<double> inches;           // diagonal, when known
    std::optional<std::string> connection;  // as the system reports it
    bool isMirrored = false;

    // Laid out neither at the native width nor at exactly half of it.
    bool isScaled() const { return looksLikeWidth != nativeWidth && !isHalfOfNative(); }

    friend bool operator==(const Display&, const Display&) = default;

   private:
    // Twice the layout width equals the native width; compared without
    // doubling, so no width can overflow.
    bool isHalfOfNative() const { return nativeWidth % 2 == 0 && looksLikeWidth == nativeWidth / 2; }
  };

  struct Port {
    std::string name;  // also its identity in lists
    bool isConnected = false;
    std::vector<DeskPortContent> carries;

    const std::string& id() const { return name; }

    friend bool operator==(const Port&, const Port&) = default;
  };

  struct WiredDevice {
    std::string name;
    std::optional<std::string> maker;
    std::optional<std::string> speed;  // link speed as the system words it
    bool isThunderbolt = false;        // else USB

    // Name, maker and speed run together, absent parts empty: two devices
    // with the same three texts share an identity.
    std::string id() const { return name + maker.value_or("") + speed.value_or(""); }

    friend bool operator==(const WiredDevice&, const WiredDevice&) = default;
  };

  std::vector<Display> displays;  // built-in included
  std::vector<Port> ports;
  std::vector<WiredDevice> devices;  // USB and Thunderbolt
  std::optional<bool> lidClosed;     // absent without a lid, or when unread

  friend bool operator==(const DeskDetails&, const DeskDetails&) = default;
};
OMBRELITH_RECORD(DeskDetails::Display, id, name, isBuiltIn, isMain, nativeWidth, nativeHeight, looksLikeWidth,
                 looksLikeHeight, refreshRate, inches, connection, isMirrored);
OMBRELITH_RECORD(DeskDetails::Port, name, isConnected, carries);
OMBRELITH_RECORD(DeskDetails::WiredDevice, name, maker, speed, isThunderbolt);
OMBRELITH_RECORD(DeskDetails, displays, ports, devices, lidClosed);

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::DeskPortContent> {
  using C = ombrelith::core::DeskPortContent;
  static constexpr std::array<std::pair<C, std::string_view>, 4> values{
      {{C::display, "display"}, {C::thunderbolt, "thunderbolt"}, {C::usb, "usb"}, {C::power, "power"}}};
};
