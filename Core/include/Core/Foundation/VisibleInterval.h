#pragma once

// The sampling interval while a window is visible, as the preferences hold
// it: the key, its kind, its range, its default and how a stored value that
// cannot be used reads. The app at start, the Settings page and the live
// model all read it through here, so a stored value means the same
// everywhere.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Preferences.h"

namespace ombrelith::core {

struct VisibleInterval {
  VisibleInterval() = delete;

  // Whole seconds.
  static constexpr std::string_view key = "visibleIntervalSeconds";
  static constexpr std::int64_t leastSeconds = 1;
  static constexpr std::int64_t mostSeconds = 5;
  static constexpr std::int64_t defaultSeconds = 1;

  static constexpr std::int64_t clamped(std::int64_t seconds) { return std::clamp(seconds, leastSeconds, mostSeconds); }

  // The stored whole number clamped to 1...5; the default when the key is
  // absent or holds anything else (a text, a Boolean, a real with a
  // fraction). A real without a fraction counts as the whole number it is.
  static std::int64_t seconds(const Preferences& preferences) {
    if (const auto whole = preferences.integer(key)) return clamped(*whole);
    // A real, or an integer beyond the signed range: clamped while still a
    // real, so the conversion cannot overflow.
    const auto number = preferences.number(key);
    if (!number || !std::isfinite(*number) || std::trunc(*number) != *number) return defaultSeconds;
    return static_cast<std::int64_t>(
        std::clamp(*number, static_cast<double>(leastSeconds), static_cast<double>(mostSeconds)));
  }
  static Duration read(const Preferences& preferences) { return std::chrono::seconds(seconds(preferences)); }
};

}  // namespace ombrelith::core
