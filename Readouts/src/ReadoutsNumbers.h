#pragma once

// Whole-number arithmetic on figures that come from records: sums that stop
// at the 64-bit limits instead of overflowing, and reals turned into whole
// numbers only after non-finite and out-of-range values are clamped.

#include <cmath>
#include <cstdint>
#include <limits>

namespace ombrelith::readouts {

inline std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// A real truncated toward zero into [low, high]; NaN counts as 0.
inline std::int64_t clampedWhole(double value, std::int64_t low, std::int64_t high) {
  if (std::isnan(value)) value = 0;
  if (value <= static_cast<double>(low)) return low;
  if (value >= static_cast<double>(high)) return high;
  return static_cast<std::int64_t>(value);
}

inline std::int64_t clampedWhole(std::int64_t value, std::int64_t low, std::int64_t high) {
  return value < low ? low : value > high ? high : value;
}

}  // namespace ombrelith::readouts
