#pragma once

// The desk as it is now, for the devices view: every display with its sizes,
// refresh rate, diagonal, connection and mirroring; the machine's ports with
// what each carries; the wired USB and Thunderbolt devices; and the lid. And
// the source that reads it, or a desk sample, on demand.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Analyses/DeskSample.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

// What a port carries now, in this order.
enum class DeskPortContent { display, thunderbolt, usb, power };

struct DeskDetails {
  struct Display {
    std::uint32_t id = 0;
    std::string name;
    bool isBuiltIn = false;
    bool isMain = false;
    std::int64_t nativeWidth = 0;  // pixels of the display's native mode
    std::int64_t nativeHeight = 0;
    std::int64_t looksLikeWidth = 0;  // the current mode's size in points
    std::int64_t looksLikeHeight = 0;
    double refreshRate = 0;        // Hz; 0 without a current mode
    std::optional<double> inches;  // the diagonal
    std::optional<std::string> connection;
    bool isMirrored = false;
    friend bool operator==(const Display&, const Display&) = default;
  };

  struct Port {
    std::string name;
    bool isConnected = false;
    std::vector<DeskPortContent> carries;
    friend bool operator==(const Port&, const Port&) = default;
  };

  struct WiredDevice {
    std::string name;
    std::optional<std::string> maker;
    std::optional<std::string> speed;  // as the system words it
    bool isThunderbolt = false;
    friend bool operator==(const WiredDevice&, const WiredDevice&) = default;
  };

  std::vector<Display> displays;
  std::vector<Port> ports;
  std::vector<WiredDevice> devices;
  std::optional<bool> lidClosed;  // absent without a lid, or when unread

  friend bool operator==(const DeskDetails&, const DeskDetails&) = default;
};
OMBRELITH_RECORD(DeskDetails::Display, id, name, isBuiltIn, isMain, nativeWidth, nativeHeight, looksLikeWidth,
                 looksLikeHeight, refreshRate, inches, connection, isMirrored);
OMBRELITH_RECORD(DeskDetails::Port, name, isConnected, carries);
OMBRELITH_RECORD(DeskDetails::WiredDevice, name, maker, speed, isThunderbolt);
OMBRELITH_RECORD(DeskDetails, displays, ports, devices, lidClosed);

// The live desk reader or its simulated stand-in. Neither call fails: what
// cannot be read is missing. Both block until answered.
class DeskSource {
 public:
  virtual ~DeskSource() = default;
  // The cheap reading that is recorded periodically, stamped with `at`.
  virtual DeskSample sample(Date at) = 0;
  virtual DeskDetails details() = 0;
};

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::DeskPortContent> {
  using C = ombrelith::core::DeskPortContent;
  static constexpr std::array<std::pair<C, std::string_view>, 4> values{
      {{C::display, "display"}, {C::thunderbolt, "thunderbolt"}, {C::usb, "usb"}, {C::power, "power"}}};
};
