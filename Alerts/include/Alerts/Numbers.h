#pragma once

// Conversions of measured figures to whole numbers for the alert module.

#include <cmath>
#include <cstdint>

namespace ombrelith::alerts {

// A byte count taken to the nearest whole number, halves away from zero.
// Not-a-number and negative values give 0; values past the type's range
// give its largest value.
inline std::uint64_t roundedBytes(double value) {
  if (!(value > 0)) return 0;
  const double rounded = std::round(value);
  if (rounded >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(rounded);
}

// A count taken to the nearest whole number, halves away from zero, within
// the signed 64-bit range; not-a-number gives 0.
inline std::int64_t roundedCount(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  if (rounded >= 9223372036854775808.0) return INT64_MAX;
  if (rounded < -9223372036854775808.0) return INT64_MIN;
  return static_cast<std::int64_t>(rounded);
}

}  // namespace ombrelith::alerts
