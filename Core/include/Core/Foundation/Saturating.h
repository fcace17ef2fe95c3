#pragma once

// Integer sums that stop at the type's limits instead of wrapping: counters
// added up from outside figures must never turn a huge total into a small one.

#include <concepts>
#include <limits>
#include <type_traits>

namespace ombrelith::core {

template <std::integral T>
constexpr T saturatingAdd(T a, T b) {
  T sum{};
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  if constexpr (std::is_signed_v<T>) {
    if (b < 0) return std::numeric_limits<T>::min();
  }
  return std::numeric_limits<T>::max();
}

}  // namespace ombrelith::core
