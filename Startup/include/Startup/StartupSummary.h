#pragma once

// What the Startup page shows about a list of startup items without touching
// the system: the counts behind its headline, the items grouped by owning
// app in display order, and the short texts that describe the list and its
// items (summary, footnote, schedules, intervals, calendar schedules,
// running). Pure; the weekday and month names are looked up once.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Record.h"
#include "Startup/StartupItem.h"

namespace ombrelith::startup {

struct StartupSummary {
  std::int64_t starting = 0;
  std::int64_t fromApps = 0;
  std::int64_t broken = 0;
  std::int64_t unusual = 0;
  std::int64_t notStarting = 0;
  std::int64_t macOS = 0;  // the system's own jobs, which are not listed
  friend bool operator==(const StartupSummary&, const StartupSummary&) = default;

  static StartupSummary of(const std::vector<StartupItem>& items, std::int64_t macOS);
};
OMBRELITH_RECORD(StartupSummary, starting, fromApps, broken, unusual, notStarting, macOS);

struct StartupGroup {
  StartupOwner owner;
  std::vector<StartupItem> items;
  friend bool operator==(const StartupGroup&, const StartupGroup&) = default;

  std::string id() const { return owner.groupKey(); }
  // By owner: login items, agents, daemons, then app helpers, each by name
  // in the file browser's order; groups by owner name, the unknown owner last.
  static std::vector<StartupGroup> groups(const std::vector<StartupItem>& items);
};
OMBRELITH_RECORD(StartupGroup, owner, items);

struct StartupText {
  static std::string summaryLine(const StartupSummary& summary);
  static std::string footnote(const StartupSummary& summary);
  static std::string schedule(const StartupSchedule& schedule, StartupKind kind);
  // "1h 30m", "1d 1h 1m 1s", "0s".
  static std::string interval(std::int64_t seconds);
  // The stand-alone form ("Daily at 3:15 AM"), or the form that follows
  // "At login, then" ("daily at 3:15 AM").
  static std::string calendar(const std::vector<CalendarInterval>& entries, bool followsAtLogin);
  // The time in the short style of the current locale and zone.
  static std::string time(std::int64_t hour, std::int64_t minute);
  static std::string time(std::int64_t hour, std::int64_t minute, std::string_view zoneID, std::string_view locale);
  static std::string running(const StartupItem& item);

  // Sunday first; January first. Taken once from the module's first
  // translation's locale, else English.
  static const std::vector<std::string>& weekdayNames();
  static const std::vector<std::string>& monthNames();
};

}  // namespace ombrelith::startup
