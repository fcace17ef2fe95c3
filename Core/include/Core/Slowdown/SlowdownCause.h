/*
 * Holds a diagnosed cause as a plain value: a kind, a severity, two texts, an optional app and one
 * action. The action is a variant, so whoever handles it has four cases: quit an app, show one of
 * six destinations, show the unused apps, or do nothing. The tables after the struct pair each
 * kind and destination with its text, so a new enumerator needs a row there too.
 * Slowdown::diagnose returns these values in a vector.
 */
#pragma once

// One cause of slowness the slowdown diagnosis finds, with its texts and the
// remedy the interface offers.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/AppIdentity.h"

namespace ombrelith::core {

struct SlowdownCause {
  enum class Kind {
    busyCPU,
    busyApp,
    memory,
    swap,
    heat,
    diskFull,
    diskBusy,
    gpu,
    lowPower,
    spotlight,
    timeMachine,
    photos,
    iCloud,
    softwareUpdate,
    malwareScan,
    windowServer,
    unusedApps,
  };

  // Ordered by raw value: major before minor.
  enum class Severity : std::int64_t { major = 0, minor = 1 };

  enum class Destination { cpu, memory, disk, storage, gpu, battery };

  struct Quit {
    AppIdentity app;
    friend bool operator==(const Quit&, const Quit&) = default;
  };
  struct Show {
    Destination destination = Destination::cpu;
    friend bool operator==(const Show&, const Show&) = default;
  };
  // Carries no data, so two of them are equal; within Action only the active alternative tells it
  // from NoAction.
  struct ShowUnusedApps {
    friend bool operator==(const ShowUnusedApps&, const ShowUnusedApps&) = default;
  };
  struct NoAction {
    friend bool operator==(const NoAction&, const NoAction&) = default;
  };
  using Action = std::variant<Quit, Show, ShowUnusedApps, NoAction>;

  Kind kind = Kind::busyCPU;
  Severity severity = Severity::major;
  std::string title;               // short localized headline
  std::string detail;              // what is going on and what helps
  std::optional<AppIdentity> app;  // only for busyApp
  // Set explicitly because a default-constructed variant holds its first alternative, which here
  // would be a Quit with a default app.
  Action action = NoAction{};

  // The kind's name, then ":" and the app's id when there is an app.
  std::string id() const;

  // The result is optional because only 0 and 1 name a severity, while the parameter can be any
  // 64-bit integer.
  static std::optional<Severity> severityFromRaw(std::int64_t rawValue);

  // Compares the texts as well, so two causes with the same id are unequal when their detail
  // differs.
  friend bool operator==(const SlowdownCause&, const SlowdownCause&) = default;
};
OMBRELITH_RECORD(SlowdownCause::Quit, app);
OMBRELITH_RECORD(SlowdownCause::Show, destination);
OMBRELITH_RECORD(SlowdownCause::ShowUnusedApps);
OMBRELITH_RECORD(SlowdownCause::NoAction);
OMBRELITH_RECORD(SlowdownCause, kind, severity, title, detail, app, action);

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::SlowdownCause::Kind> {
  using K = ombrelith::core::SlowdownCause::Kind;
  // The length is written by hand and must grow with the rows. A length of 18 with 17 rows would
  // still compile and add a busyCPU entry with an empty name.
  static constexpr std::array<std::pair<K, std::string_view>, 17> values{{
      {K::busyCPU, "busyCPU"},
      {K::busyApp, "busyApp"},
      {K::memory, "memory"},
      {K::swap, "swap"},
      {K::heat, "heat"},
      {K::diskFull, "diskFull"},
      {K::diskBusy, "diskBusy"},
      {K::gpu, "gpu"},
      {K::lowPower, "lowPower"},
      {K::spotlight, "spotlight"},
      {K::timeMachine, "timeMachine"},
      {K::photos, "photos"},
      {K::iCloud, "iCloud"},
      {K::softwareUpdate, "softwareUpdate"},
      {K::malwareScan, "malwareScan"},
      {K::windowServer, "windowServer"},
      {K::unusedApps, "unusedApps"},
  }};
};

template <>
struct ombrelith::core::EnumCases<ombrelith::core::SlowdownCause::Destination> {
  using D = ombrelith::core::SlowdownCause::Destination;
  static constexpr std::array<std::pair<D, std::string_view>, 6> values{{{D::cpu, "cpu"},
                                                                         {D::memory, "memory"},
                                                                         {D::disk, "disk"},
                                                                         {D::storage, "storage"},
                                                                         {D::gpu, "gpu"},
                                                                         {D::battery, "battery"}}};
};
