#pragma once

// An app that is open, holds a good deal of memory and has not been used for
// days.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/AppIdentity.h"

namespace ombrelith::core {

struct UnusedApp {
  AppIdentity app;
  std::uint64_t memoryBytes = 0;
  std::optional<Date> lastUsed;  // its last moment in front; absent when history has none
  double unusedFor = 0;          // seconds from its latest sign of use to now

  const std::string& id() const { return app.id; }

  friend bool operator==(const UnusedApp&, const UnusedApp&) = default;
};
OMBRELITH_RECORD(UnusedApp, app, memoryBytes, lastUsed, unusedFor);

struct AppAggregate;

// Finds the apps worth quitting: open, holding memory, idle, and out of use
// for days.
struct UnusedApps {
  UnusedApps() = delete;

  static constexpr double idleLimit = 259'200;            // seconds without any sign of use
  static constexpr std::uint64_t smallest = 300'000'000;  // least memory worth mentioning
  static constexpr double idleCPUPercent = 1.0;           // at or above, the app is doing something

  // One app now running.
  struct Running {
    std::string id;  // compared with the aggregates' app ids
    std::optional<Date> launchedAt;
    friend bool operator==(const Running&, const Running&) = default;
  };

  // Apps people keep open all day on purpose (mail, chat, music, calls).
  static bool isAlwaysOpen(const std::string& id);

  // The running apps (each entry judged on its own) whose aggregate is a
  // regular app of at least `smallest` bytes under 1 % CPU, and whose latest
  // sign of use (last in front, launch, or the start of recording, whichever
  // is latest) lies at least idleLimit before now. Largest memory first, equal
  // memory by name in plain string order. Nothing without a recording start.
  static std::vector<UnusedApp> find(const std::vector<AppAggregate>& apps, const std::vector<Running>& running,
                                     const std::map<std::string, Date>& lastFront, std::optional<Date> recordingSince,
                                     const std::optional<std::string>& own, Date now);
};
OMBRELITH_RECORD(UnusedApps::Running, id, launchedAt);

}  // namespace ombrelith::core
