#pragma once

// Which language or database runtime an installed item is, and its release
// cycle (the unit upstream support is counted by).

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct Runtime {
  enum class Kind { python, node, ruby, php, postgresql, mysql };

  Kind kind = Kind::python;
  std::string cycle;  // major.minor ("3.12") or major only ("20"), by kind

  // The kind's display name ("Python", "Node.js"...); never localized.
  static std::string_view name(Kind kind);

  friend bool operator==(const Runtime&, const Runtime&) = default;
};
OMBRELITH_RECORD(Runtime, kind, cycle);

OMBRELITH_JSON_CODING(Runtime);

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::Runtime::Kind> {
  using K = ombrelith::core::Runtime::Kind;
  static constexpr std::array<std::pair<K, std::string_view>, 6> values{{{K::python, "python"},
                                                                         {K::node, "node"},
                                                                         {K::ruby, "ruby"},
                                                                         {K::php, "php"},
                                                                         {K::postgresql, "postgresql"},
                                                                         {K::mysql, "mysql"}}};
};
