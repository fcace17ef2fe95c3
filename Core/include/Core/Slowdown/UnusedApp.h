#pragma once

// An app that is open, holds a good deal of memory and has not been used for
// days.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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

}  // namespace ombrelith::core
