#pragma once

// One finding of the checkup: what it is about, how urgent it is, a
// headline and one line that says where to deal with it.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct CheckupItem {
  // What a finding is about; the page picks a symbol and a destination by it.
  enum class Area {
    disk,
    battery,
    sleep,
    crashes,
    startup,
    memory,
    accessories,
    heat,
    projects,
    notifications,
    messages,
    backups,
    trash,
    updates,
    login,
    unusedApps,
    unusual,
    afterUpdates,
    builds,
    flagged,
    launches,
    timeMachine,
    software,
    security,
  };

  // Ordered by raw value: attention sorts before suggestion.
  enum class Severity : std::int64_t { attention = 0, suggestion = 1 };

  std::string id;  // fixed by the rule ("disk", "crash-" and the app's name...); identifies the finding
  Area area = Area::disk;
  Severity severity = Severity::suggestion;
  std::string title;   // localized headline
  std::string detail;  // localized explanation, usually ending with where to act

  static std::optional<Severity> severityFromRaw(std::int64_t rawValue);

  friend bool operator==(const CheckupItem&, const CheckupItem&) = default;
};
OMBRELITH_RECORD(CheckupItem, id, area, severity, title, detail);

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::CheckupItem::Area> {
  using A = ombrelith::core::CheckupItem::Area;
  static constexpr std::array<std::pair<A, std::string_view>, 24> values{{
      {A::disk, "disk"},
      {A::battery, "battery"},
      {A::sleep, "sleep"},
      {A::crashes, "crashes"},
      {A::startup, "startup"},
      {A::memory, "memory"},
      {A::accessories, "accessories"},
      {A::heat, "heat"},
      {A::projects, "projects"},
      {A::notifications, "notifications"},
      {A::messages, "messages"},
      {A::backups, "backups"},
      {A::trash, "trash"},
      {A::updates, "updates"},
      {A::login, "login"},
      {A::unusedApps, "unusedApps"},
      {A::unusual, "unusual"},
      {A::afterUpdates, "afterUpdates"},
      {A::builds, "builds"},
      {A::flagged, "flagged"},
      {A::launches, "launches"},
      {A::timeMachine, "timeMachine"},
      {A::software, "software"},
      {A::security, "security"},
  }};
};
