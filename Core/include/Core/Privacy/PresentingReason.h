#pragma once

// Why the machine counts as presenting at a moment. While it does, alert
// notifications are held back and one summary is sent afterwards, worded by
// the first reason seen while holding.

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "Core/Foundation/EnumText.h"

namespace ombrelith::core {

enum class PresentingReason {
  call,        // a microphone or a camera is in use (a call or a recording)
  presenting,  // a slide show fills a screen
  mirroring,   // the main display is mirrored
};

// Answers the present reason, or none when the machine does not count as
// presenting. A live reader checks, in this order, and answers the first that
// applies: `call` when any audio input or camera device is running;
// `mirroring` when the main display belongs to a mirror set; `presenting`
// when the frontmost app is a known presentation app with an on-screen window
// exactly the size of a screen. It cannot fail.
class PresentingSource {
 public:
  virtual ~PresentingSource() = default;
  virtual std::optional<PresentingReason> reason() = 0;
};

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::PresentingReason> {
  using R = ombrelith::core::PresentingReason;
  static constexpr std::array<std::pair<R, std::string_view>, 3> values{
      {{R::call, "call"}, {R::presenting, "presenting"}, {R::mirroring, "mirroring"}}};
};
