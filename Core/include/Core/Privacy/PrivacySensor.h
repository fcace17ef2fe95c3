#pragma once

// The four privacy sensors whose use the system marks with a dot in the menu
// bar: the camera, a microphone, the screen (recording it) and the location.
// Their order is the declaration order (camera < microphone < screen <
// location), which is also the order of allCases<PrivacySensor>().

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Core/Foundation/EnumText.h"

namespace ombrelith::core {

enum class PrivacySensor { camera, microphone, screen, location };

// The short code in the stored and logged text forms: "cam", "mic", "scr", "loc".
std::string_view code(PrivacySensor sensor);
// The sensor of a code, by exact and case-sensitive match.
std::optional<PrivacySensor> privacySensorFromCode(std::string_view code);
// The name of the symbol image shown beside the sensor.
std::string_view symbol(PrivacySensor sensor);
// The localized title.
std::string title(PrivacySensor sensor);

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::PrivacySensor> {
  using S = ombrelith::core::PrivacySensor;
  static constexpr std::array<std::pair<S, std::string_view>, 4> values{
      {{S::camera, "camera"}, {S::microphone, "microphone"}, {S::screen, "screen"}, {S::location, "location"}}};
};
