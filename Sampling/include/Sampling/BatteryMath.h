#pragma once

// Turning the internal battery's power-source description and its own
// properties into one tick's battery reading. Every figure that is missing or
// out of its plausible range is left empty rather than guessed.

#include <cstdint>
#include <optional>

#include "Core/Foundation/Date.h"
#include "Core/Records/SystemSample.h"
#include "Platform/PowerSupply.h"

namespace ombrelith::sampling {

struct BatteryMath {
  // Nothing unless the description is of a present internal battery with a
  // current and a positive maximum capacity. Percent is current over maximum,
  // limited to 0...100. On external power ("AC Power") the time is to full,
  // otherwise to empty. Without the battery's properties only percent,
  // charging state, source and time remaining are filled; on battery the
  // adapter figures stay empty whatever the properties hold.
  static std::optional<core::BatteryStats> stats(const platform::PowerSourceDescription& source,
                                                 const std::optional<platform::BatteryProperties>& battery);

  // A present (or not said otherwise) internal battery.
  static bool isInternalBattery(const platform::PowerSourceDescription& source);

  // The battery's averaged minutes when within 1...65534 (0 and 65535 mean
  // "not known yet"), else the description's minutes when at least 1, else
  // nothing.
  static std::optional<core::Duration> timeRemaining(std::optional<std::int64_t> minutes,
                                                     std::optional<std::int64_t> averageMinutes);

  // Full-charge against design capacity, in percent, at most 100; nothing
  // when either is missing, the design capacity is not above 0 or the full
  // capacity is negative.
  static std::optional<double> maxCapacityPercent(const platform::BatteryProperties& battery);

  // |amperage × voltage| in watts; 0 on external power while the battery is
  // not discharging (amperage at least 0); nothing without both figures.
  static std::optional<double> powerDrawWatts(const platform::BatteryProperties& battery, bool onAC);

  // Milliwatts to watts when above 0.
  static std::optional<double> systemLoadWatts(const platform::BatteryProperties& battery);
  static std::optional<double> adapterInputWatts(const platform::BatteryProperties& battery);

  // The adapter's rating when above 0.
  static std::optional<double> adapterWatts(const platform::BatteryProperties& battery);

  // Hundredths of a degree to degrees; nothing for 0 or outside -30...90 °C.
  static std::optional<double> temperatureCelsius(const platform::BatteryProperties& battery);
};

}  // namespace ombrelith::sampling
