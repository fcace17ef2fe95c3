#pragma once

// Walking UTF-8 text scalar by scalar, for the developer rules that test
// characters by their Unicode category. Invalid bytes read as one byte each,
// as the scalar -1, which no rule takes for a character it looks for.

#include <unicode/uchar.h>

#include <cstddef>
#include <string_view>
#include <utility>

namespace ombrelith::core::utf8 {

// The scalar starting at byte `i` and its length in bytes.
inline std::pair<UChar32, std::size_t> scalarAt(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return {b, 1};
  const std::size_t n = b >= 0xF8 ? 0 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
  if (n == 0 || i + n > s.size()) return {-1, 1};
  UChar32 c = b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const auto cb = static_cast<unsigned char>(s[i + k]);
    if ((cb & 0xC0) != 0x80) return {-1, 1};
    c = (c << 6) | (cb & 0x3F);
  }
  // Overlong forms, surrogates and values past the last scalar are not text.
  constexpr UChar32 least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {-1, 1};
  return {c, n};
}

// The scalar ending just before byte `end` and its length in bytes.
inline std::pair<UChar32, std::size_t> scalarBefore(std::string_view s, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  auto [c, n] = scalarAt(s, start);
  if (c < 0 || start + n != end) return {-1, 1};
  return {c, n};
}

// A Unicode number of any kind (decimal digits of any script, letter-like
// and other numbers).
inline bool isNumber(UChar32 c) { return c >= 0 && (U_MASK(u_charType(c)) & U_GC_N_MASK) != 0; }

}  // namespace ombrelith::core::utf8
