#pragma once

// Time in calls, estimated from microphone use: a stretch of at least two
// minutes by an app that does not use the microphone for something else
// (recording, dictation, screen sharing). Spread over calendar days and
// summed per app.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"
#include "Core/Privacy/SensorMoments.h"
#include "Core/Reports/DayTotal.h"

namespace ombrelith::core {

class LocalCalendar;

struct CallTime {
  CallTime() = delete;

  static constexpr double minimum = 120;  // seconds of the shortest call

  struct AppSeconds {
    std::optional<std::string> app;  // absent for calls of no known app
    double seconds = 0;
    friend bool operator==(const AppSeconds&, const AppSeconds&) = default;
  };

  // The apps whose microphone use is never a call: recorders, dictation and
  // the tools that process or meter the microphone, by desktop id and by
  // "other:" and executable name.
  static const std::set<std::string>& notCalls();

  // The moments of the sessions that are calls, in the moments' order.
  static std::vector<SensorMoment> calls(const std::vector<SensorSession>& sessions, Date now);
  // Call seconds of each of the last `days` calendar days, oldest first and
  // today last, days without calls included. A negative count gives none.
  static std::vector<DayTotal> perDay(const std::vector<SensorMoment>& calls, std::int64_t days, Date now,
                                      const LocalCalendar& calendar);
  // Call seconds from `from` to `now` per app, most first (then by bundle
  // identifier), calls of no known app last; apps without seconds are left
  // out.
  static std::vector<AppSeconds> byApp(const std::vector<SensorMoment>& calls, Date from, Date now);
};
OMBRELITH_RECORD(CallTime::AppSeconds, app, seconds);

}  // namespace ombrelith::core
