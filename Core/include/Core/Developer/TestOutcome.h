#pragma once

// How a finished test run ended.

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "Core/Foundation/EnumText.h"

namespace ombrelith::core {

enum class TestOutcome { passed, failed, cancelled, unknown };

// The outcome of a process that ended with a wait status in the kernel's
// layout (low 7 bits the signal, bits 8 to 15 the exit status, bit 7 the core
// flag, ignored). Never unknown: that stands for a status never learned. A
// hangup, interrupt, quit, kill or terminate signal, or the exit statuses a
// shell gives for an interrupt (130) or a termination (143), cancel the run.
TestOutcome testOutcome(std::int32_t waitStatus);

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::TestOutcome> {
  using T = ombrelith::core::TestOutcome;
  static constexpr std::array<std::pair<T, std::string_view>, 4> values{
      {{T::passed, "passed"}, {T::failed, "failed"}, {T::cancelled, "cancelled"}, {T::unknown, "unknown"}}};
};
