#pragma once

// Whether the computer is under strain right now and why, and the smoothing
// that keeps the warning from flickering or lingering.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Records/SystemSample.h"

namespace ombrelith::core {

enum class StrainReason { cpu, memory, disk, thermal };

// The reason as the warning says it.
const std::string& describe(StrainReason reason);

struct StrainDetector {
  StrainDetector() = delete;

  static constexpr double cpuThreshold = 85;  // percent every reading in the window reaches
  static constexpr double cpuWindow = 60;     // seconds of readings looked at
  static constexpr double cpuCovered = 55;    // the oldest of them must be at least this old
  static constexpr double diskFreeThreshold = 0.05;

  struct CPUReading {
    Date at;
    double percent = 0;
  };

  // The first that holds: the processor at 85 % or more for the last minute,
  // memory pressure, a nearly full startup disk, heat. None otherwise.
  static std::optional<StrainReason> evaluate(const std::vector<CPUReading>& cpuHistory, Date now,
                                              MemoryPressure memoryPressure,
                                              std::optional<double> bootVolumeFreeFraction, ThermalPressure thermal);
};

// Owned by whoever shows the warning and updated with every reading: CPU
// strain shows at once, any other reason once it has held for 20 s, and the
// warning clears after 60 s without a reason.
class StrainSmoother {
 public:
  static constexpr double onset = 20;
  static constexpr double release = 60;

  std::optional<StrainReason> update(std::optional<StrainReason> reason, Date now);
  std::optional<StrainReason> shown() const { return shown_; }

  friend bool operator==(const StrainSmoother&, const StrainSmoother&) = default;

 private:
  std::optional<StrainReason> shown_;
  std::optional<std::pair<std::optional<StrainReason>, Date>> pending_;  // the change waiting, since when
};

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::StrainReason> {
  using R = ombrelith::core::StrainReason;
  static constexpr std::array<std::pair<R, std::string_view>, 4> values{
      {{R::cpu, "cpu"}, {R::memory, "memory"}, {R::disk, "disk"}, {R::thermal, "thermal"}}};
};
