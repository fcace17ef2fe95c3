#pragma once

// One sleep or one wake of the machine as the system reports it, with the
// system's reason text, and the cause a wake is put down to.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct PowerEvent {
  enum class Kind { sleep, wake };

  Date at;
  Kind kind = Kind::sleep;
  std::optional<std::string> reason;  // absent when the system gave none

  friend bool operator==(const PowerEvent&, const PowerEvent&) = default;
};
OMBRELITH_RECORD(PowerEvent, at, kind, reason);

OMBRELITH_JSON_CODING(PowerEvent);

// What woke the machine, read from the wake reason text.
enum class WakeCause { lid, powerButton, keyboardOrTrackpad, powerAdapter, network, bluetooth, usb, scheduled, other };

// Always a cause: `other` when the text names none of the known ones. The
// text is lower-cased and split into tokens at space . , : ( and ); a pattern
// matches at the start of a token, and one of five or more characters also
// anywhere in the text. The first cause with a matching pattern wins.
WakeCause wakeCause(std::string_view reason);

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::PowerEvent::Kind> {
  using K = ombrelith::core::PowerEvent::Kind;
  static constexpr std::array<std::pair<K, std::string_view>, 2> values{{{K::sleep, "sleep"}, {K::wake, "wake"}}};
};

template <>
struct ombrelith::core::EnumCases<ombrelith::core::WakeCause> {
  using W = ombrelith::core::WakeCause;
  static constexpr std::array<std::pair<W, std::string_view>, 9> values{{{W::lid, "lid"},
                                                                         {W::powerButton, "powerButton"},
                                                                         {W::keyboardOrTrackpad, "keyboardOrTrackpad"},
                                                                         {W::powerAdapter, "powerAdapter"},
                                                                         {W::network, "network"},
                                                                         {W::bluetooth, "bluetooth"},
                                                                         {W::usb, "usb"},
                                                                         {W::scheduled, "scheduled"},
                                                                         {W::other, "other"}}};
};
