#pragma once

// Enumerations whose cases have fixed text forms (stored keys, JSON values).
// Each such enumeration specialises EnumCases with its table once; toString,
// fromString and the JSON coding are derived from that one table.

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace ombrelith::core {

// Specialise with:
//   static constexpr std::array<std::pair<E, std::string_view>, N> values{...};
template <class E>
struct EnumCases;

template <class E>
concept TextEnum = requires { EnumCases<E>::values; };

template <TextEnum E>
constexpr std::string_view toString(E value) {
  for (const auto& [c, text] : EnumCases<E>::values)
    if (c == value) return text;
  return {};
}

// Exact, case-sensitive match; an unknown text gives no value.
template <TextEnum E>
constexpr std::optional<E> fromString(std::string_view text) {
  for (const auto& [c, t] : EnumCases<E>::values)
    if (t == text) return c;
  return std::nullopt;
}

// All cases in declaration order.
template <TextEnum E>
constexpr auto allCases() {
  std::array<E, EnumCases<E>::values.size()> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = EnumCases<E>::values[i].first;
  return out;
}

}  // namespace ombrelith::core
