#pragma once

// How long one app takes to open: the median of its launches in the last two
// weeks against the three weeks before.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct AppLaunchTimes {
  std::string appID;  // the app's bundle identifier; identifies the summary
  std::string name;   // the name at its most recent launch
  std::int64_t count = 0;
  std::optional<double> recent;   // median seconds of the last 14 days; absent with fewer than 3 launches
  std::optional<double> earlier;  // median seconds of the 21 days before; absent likewise

  const std::string& id() const { return appID; }

  // At least 1.5 times as long as before and at least one second longer.
  bool isSlower() const { return recent && earlier && *recent >= 1.5 * *earlier && *recent - *earlier >= 1; }

  friend bool operator==(const AppLaunchTimes&, const AppLaunchTimes&) = default;
};
OMBRELITH_RECORD(AppLaunchTimes, appID, name, count, recent, earlier);

}  // namespace ombrelith::core
