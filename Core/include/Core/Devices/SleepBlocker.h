#pragma once

// A process holding a power assertion that keeps the machine or its display
// awake.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/AppIdentity.h"

namespace ombrelith::core {

struct SleepBlocker {
  enum class Keeps { system, display };  // the whole machine awake, or only the display

  std::string id;  // unique within one reading: the assertion's identifier
  std::int32_t pid = 0;
  AppIdentity app;     // the app the holder belongs to
  std::string reason;  // the assertion's name as its holder gave it
  Keeps keeps = Keeps::system;
  std::optional<Date> since;  // when the assertion was taken, when the system tells

  // False for the system's own assertions.
  bool isUserFacing() const { return app.kind != AppIdentity::Kind::system; }

  friend bool operator==(const SleepBlocker&, const SleepBlocker&) = default;
};
OMBRELITH_RECORD(SleepBlocker, id, pid, app, reason, keeps, since);

OMBRELITH_JSON_CODING(SleepBlocker);

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::SleepBlocker::Keeps> {
  using K = ombrelith::core::SleepBlocker::Keeps;
  static constexpr std::array<std::pair<K, std::string_view>, 2> values{
      {{K::system, "system"}, {K::display, "display"}}};
};
