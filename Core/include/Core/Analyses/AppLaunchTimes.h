#pragma once

// How long apps take to open: one record per measured launch, and per app the
// median of its launches in the last two weeks against the three weeks before.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/StoreError.h"

namespace ombrelith::core {

// One launch: from the system's launch date of the app until the app said it
// had finished launching.
struct AppLaunch {
  Date at;
  std::string appID;  // the bundle identifier
  std::string name;   // the display name at that launch
  double seconds = 0;

  // A launch is kept when it took more than 0 and at most 120 seconds and the
  // machine had been up at least 300 seconds (launches at login crowd each
  // other). Anything that is not a number is never kept.
  static bool isWorthKeeping(double seconds, double uptime);

  friend bool operator==(const AppLaunch&, const AppLaunch&) = default;
};

OMBRELITH_RECORD(AppLaunch, at, appID, name, seconds);
OMBRELITH_JSON_CODING(AppLaunch);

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

  static constexpr double recentWindow = 1'209'600;   // seconds: 14 days
  static constexpr double earlierWindow = 3'024'000;  // seconds: 35 days, the recent ones included

  // One summary per app, the slowest recent median first (none counting as
  // 0), then by app id. Every launch counts towards `count`; the recent window
  // has no upper bound, the earlier one ends where the recent one starts.
  static std::vector<AppLaunchTimes> byApp(const std::vector<AppLaunch>& launches, Date now);
};

// Where launches are kept, one per time and app.
class AppLaunchStore {
 public:
  virtual ~AppLaunchStore() = default;
  // Stores one launch; a stored launch with the same time and app is replaced.
  virtual std::expected<void, StoreError> saveLaunch(const AppLaunch& launch) = 0;
  // The launches at or after `from` and before `to`, oldest first.
  virtual std::expected<std::vector<AppLaunch>, StoreError> launches(Date from, Date to) = 0;
};
OMBRELITH_RECORD(AppLaunchTimes, appID, name, count, recent, earlier);

}  // namespace ombrelith::core
