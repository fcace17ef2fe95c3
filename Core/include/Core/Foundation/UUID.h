#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Foundation/JsonFwd.h"

namespace ombrelith::core {

// A unique identifier; its text form is the standard 36 characters, upper case.
struct UUID {
  std::array<std::uint8_t, 16> bytes{};

  static UUID random();  // version 4
  static std::optional<UUID> parse(std::string_view text);  // either case
  std::string text() const;

  friend auto operator<=>(const UUID&, const UUID&) = default;
};

OMBRELITH_JSON_CODING(UUID);

}  // namespace ombrelith::core

template <>
struct std::hash<ombrelith::core::UUID> {
  std::size_t operator()(const ombrelith::core::UUID& u) const noexcept {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(u.bytes.data()), u.bytes.size()));
  }
};
