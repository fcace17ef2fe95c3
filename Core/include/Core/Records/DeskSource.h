#pragma once

// The desk set-up: the displays, the ports and what they carry, the wired
// devices and the lid, as the desk reader gives them; and the reader's
// contract, which also makes the periodic desk samples.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Core/Analyses/DeskSample.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

// What a port carries.
enum class DeskPortContent { display, thunderbolt, usb, power };

struct DeskDetails {
  struct Display {
    std::uint32_t id = 0;
    std::string name;
    bool isBuiltIn = false;
    bool isMain = false;
    std::int64_t nativeWidth = 0;
    std::int64_t nativeHeight = 0;
    std::int64_t looksLikeWidth = 0;  // the size the desktop is laid out at
    std::int64_t looksLikeHeight = 0;
    double refreshRate = 0;  // hertz
    std::optional<double> inches;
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
    std::optional<std::string> speed;  // as the bus reports it ("480 Mb/s")
    bool isThunderbolt = false;
    friend bool operator==(const WiredDevice&, const WiredDevice&) = default;
  };

  std::vector<Display> displays;
  std::vector<Port> ports;
  std::vector<WiredDevice> devices;
  std::optional<bool> lidClosed;  // absent on machines without a lid

  friend bool operator==(const DeskDetails&, const DeskDetails&) = default;
};
OMBRELITH_RECORD(DeskDetails::Display, id, name, isBuiltIn, isMain, nativeWidth, nativeHeight, looksLikeWidth,
                 looksLikeHeight, refreshRate, inches, connection, isMirrored);
OMBRELITH_RECORD(DeskDetails::Port, name, isConnected, carries);
OMBRELITH_RECORD(DeskDetails::WiredDevice, name, maker, speed, isThunderbolt);
OMBRELITH_RECORD(DeskDetails, displays, ports, devices, lidClosed);

// Blocking calls; run them off the interface thread.
class DeskSource {
 public:
  virtual ~DeskSource() = default;
  // The desk sample for the moment given.
  virtual DeskSample sample(Date at) = 0;
  // The desk set-up now.
  virtual DeskDetails details() = 0;
};

}  // namespace ombrelith::core
