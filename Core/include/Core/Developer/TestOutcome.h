#pragma once

// How a finished test run ended.

#include <array>
#include <string_view>
#include <utility>

#include "Core/Foundation/EnumText.h"

namespace ombrelith::core {

enum class TestOutcome { passed, failed, cancelled, unknown };

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::TestOutcome> {
  using T = ombrelith::core::TestOutcome;
  static constexpr std::array<std::pair<T, std::string_view>, 4> values{
      {{T::passed, "passed"}, {T::failed, "failed"}, {T::cancelled, "cancelled"}, {T::unknown, "unknown"}}};
};
