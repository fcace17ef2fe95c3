#pragma once

// A drive's health report summed up as good, worn or failing, with one
// sentence that says what is wrong, and the contract of the readers that
// deliver the reports.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Devices/DriveHealth.h"
#include "Core/Foundation/EnumText.h"

namespace ombrelith::core {

enum class DriveHealthVerdict { good, worn, failing };

// failing: any of the five defined critical-warning bits, spare capacity
// below the drive's own threshold, or any media error; worn: 80 % or more of
// the rated life used; good otherwise.
DriveHealthVerdict verdict(const DriveHealth& drive);

// What is wrong, in the user's language; absent for a good drive, and for a
// drive whose only fault is the failed volatile-memory backup (bit 4).
std::optional<std::string> problem(const DriveHealth& drive);

// The drive-health readers: the live one reads every NVMe drive it can, a
// simulated one returns a sample drive. Never fails; blocks until done.
class DriveHealthSource {
 public:
  virtual ~DriveHealthSource() = default;
  // One report per drive found, in the source's order.
  virtual std::vector<DriveHealth> health() = 0;
};

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::DriveHealthVerdict> {
  using V = ombrelith::core::DriveHealthVerdict;
  static constexpr std::array<std::pair<V, std::string_view>, 3> values{
      {{V::good, "good"}, {V::worn, "worn"}, {V::failing, "failing"}}};
};
