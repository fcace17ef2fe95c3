#pragma once

// Stretches during which one app held one privacy sensor, built on demand
// from the recorded sensor changes of a window, and their totals per use.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"
#include "Core/Privacy/SensorChanges.h"

namespace ombrelith::core {

struct SensorSession {
  PrivacySensor sensor = PrivacySensor::camera;
  std::optional<std::string> app;
  Date start;
  std::optional<Date> end;  // absent while the session is still open

  // "<code>:<app>:<start as seconds since 1970>".
  std::string id() const;
  // Seconds from start to the end, or to `now` while open.
  double length(Date now) const;

  friend bool operator==(const SensorSession&, const SensorSession&) = default;
};
OMBRELITH_RECORD(SensorSession, sensor, app, start, end);

struct SensorTotal {
  PrivacySensor sensor = PrivacySensor::camera;
  std::optional<std::string> app;
  double seconds = 0;       // seconds of use within the window
  std::int64_t times = 0;   // sessions that overlapped the window
  Date lastUsed;            // the latest end of those sessions, an open one ending at `now`

  // The same text as the use's code.
  std::string id() const;

  friend bool operator==(const SensorTotal&, const SensorTotal&) = default;
};
OMBRELITH_RECORD(SensorTotal, sensor, app, seconds, times, lastUsed);

struct SensorSessions {
  SensorSessions() = delete;

  // Two sessions of one use separated by less than this many seconds are one.
  static constexpr double joinGap = 30;

  // The sessions of a window from its changes (the last change before `from`
  // first, as the history store answers), latest start first. Sessions that
  // ended at or before `from` are left out; starts are not cut at `from`.
  static std::vector<SensorSession> sessions(const std::vector<SensorChange>& changes, Date from, Date now);

  // Seconds, count and last use per use within the window, most seconds first.
  static std::vector<SensorTotal> totals(const std::vector<SensorSession>& sessions, Date from, Date now);
};

}  // namespace ombrelith::core
