#include "Core/Devices/ChargerUse.h"

namespace ombrelith::core {

ChargeBand chargeBand(double percent) {
  if (percent < 50) return ChargeBand::low;
  if (percent < 80) return ChargeBand::middle;
  return ChargeBand::high;  // also a level that is not a number
}

std::optional<ChargeBand> chargeBandFromRaw(std::int64_t rawValue) {
  for (const auto band : allChargeBands)
    if (static_cast<std::int64_t>(band) == rawValue) return band;
  return std::nullopt;
}

}  // namespace ombrelith::core
