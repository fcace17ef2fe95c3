#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "Core/Foundation/JsonFwd.h"

namespace ombrelith::core {

// A unique identifier; its text form is the standard 36 characters, upper case.
struct UUID {
  std::array<std::uint8_t, 16> bytes{};

  // Version 4, for identifiers that need only be unique: the bits come from
  // std::random_device, which libstdc++ draws from the processor (RDRAND)
  // where it can, without asking the kernel.
  static UUID random();
  // Version 4 with its random bits from the kernel's getrandom(2), for an
  // identifier that is a secret (a token). When the kernel gives none the
  // error says why; no other source stands in.
  static std::expected<UUID, std::error_code> secret();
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
