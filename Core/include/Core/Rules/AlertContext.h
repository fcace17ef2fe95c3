#pragma once

// What the per-app alert rules are judged on besides figures and settings:
// each app's recent activity, the time, the app in front, the calendar, and
// each app's usual daily memory peak learned from its history.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/AppIdentity.h"
#include "Core/Records/HistorySeries.h"

namespace ombrelith::core {

// One point of an app's recent activity.
struct AppActivityPoint {
  Date at;
  double cpuPercent = 0;  // on the scale of AppAggregate::cpuPercent
  std::uint64_t memoryBytes = 0;
  double diskWriteBPS = 0;
  std::optional<double> netInBPS;  // absent when per-app network rates are unavailable
  std::optional<double> netOutBPS;

  friend bool operator==(const AppActivityPoint&, const AppActivityPoint&) = default;
};
OMBRELITH_RECORD(AppActivityPoint, at, cpuPercent, memoryBytes, diskWriteBPS, netInBPS, netOutBPS);

OMBRELITH_JSON_CODING(AppActivityPoint);

// One app with its recent points, oldest first.
struct AppActivityHistory {
  AppIdentity app;
  std::vector<AppActivityPoint> points;

  friend bool operator==(const AppActivityHistory&, const AppActivityHistory&) = default;
};
OMBRELITH_RECORD(AppActivityHistory, app, points);

struct AlertContext {
  Date now;                                       // quiet hours are tested at this time
  std::optional<std::string> frontmostAppID;      // absent when none is known
  LocalCalendar calendar;                         // in which times of day are read
  std::map<std::string, double> usualPeakMemory;  // app id to usual daily peak in bytes
};

struct MemoryPeaks {
  MemoryPeaks() = delete;

  // Distinct days of data needed before a usual peak exists.
  static constexpr int minimumDays = 5;

  // The median over the calendar days of each day's highest `maximum` (a day
  // whose maxima are all 0 or below peaks at 0); absent with fewer than
  // `minimumDays` days.
  static std::optional<double> usual(const std::vector<SeriesPoint>& memory, const LocalCalendar& calendar);
};

}  // namespace ombrelith::core
