#pragma once

// Accessory batteries reach us by two roads that overlap: the input devices'
// own reports (often with the device's address) and the Bluetooth device
// list. The merge puts every device in the list once.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Record.h"
#include "Core/Records/SystemSample.h"

namespace ombrelith::core {

struct PeripheralMerge {
  PeripheralMerge() = delete;

  // Likeness may join two readings whose levels differ by at most this.
  static constexpr double likenessPercent = 2;

  // One input device's battery report.
  struct HIDReading {
    PeripheralBattery battery;           // id: serial number, else product name
    std::optional<std::string> address;  // as the device reports it

    friend bool operator==(const HIDReading&, const HIDReading&) = default;
  };

  // The comparable form of a device address: lower case with ":" as "-";
  // nothing for an absent or empty address.
  static std::optional<std::string> normalized(const std::optional<std::string>& address);

  // Input-device readings without duplicates, each Bluetooth battery joined
  // with the reading of its address (else one that is like it) under the
  // Bluetooth name, then the readings no Bluetooth battery claimed; ordered
  // by name, then id.
  static std::vector<PeripheralBattery> merge(const std::vector<HIDReading>& hid,
                                              const std::vector<PeripheralBattery>& bluetooth);
};
OMBRELITH_RECORD(PeripheralMerge::HIDReading, battery, address);

}  // namespace ombrelith::core
