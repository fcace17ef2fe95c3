#pragma once

// The weights that turn what a process did over a sampling interval into its
// energy-impact figure. The operating system's own weights for the board are
// preferred; the built-in ones stand in when those cannot be read.

#include <functional>
#include <optional>
#include <string_view>

#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct EnergyCoefficients {
  double cpuTime = 0;           // per second of processor time
  double cpuWakeups = 0;        // per wakeup
  double diskBytesRead = 0;     // per byte read from storage
  double diskBytesWritten = 0;  // per byte written to storage
  double gpuTime = 0;           // per second of graphics time

  static const EnergyCoefficients builtIn;

  // The weights of a power-management property list (XML or binary) whose top
  // level is a dictionary holding "energy_constants". Nothing when the bytes
  // are no such property list. A weight that is missing or not a number is 0.
  static std::optional<EnergyCoefficients> fromPropertyList(std::string_view bytes);

  // The impact over an interval: the weighted sum per second of the interval,
  // times 100. 0 for an interval that is not longer than 0, and never negative.
  double impact(double cpuSeconds, double wakeups, double bytesRead, double bytesWritten, double gpuSeconds,
                double seconds) const;

  friend bool operator==(const EnergyCoefficients&, const EnergyCoefficients&) = default;
};
OMBRELITH_RECORD(EnergyCoefficients, cpuTime, cpuWakeups, diskBytesRead, diskBytesWritten, gpuTime);

inline const EnergyCoefficients EnergyCoefficients::builtIn{1.0, 0.0002, 4.5e-10, 2.4e-10, 0.0};

OMBRELITH_JSON_CODING(EnergyCoefficients);

}  // namespace ombrelith::core
