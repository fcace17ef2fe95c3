#pragma once

// Focus streaks: unbroken runs of work in one app, where a glance of up to
// 30 seconds at another app does not end the run but a longer switch or
// stepping away does; per day the longest, and over the whole period the
// apps that broke the long ones.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Core/Analyses/FocusStretch.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/AppIdentity.h"

namespace ombrelith::core {

class LocalCalendar;

struct FocusStreak {
  AppIdentity app;                      // that of its first stretch
  Date start;                           // start of its first stretch
  Date end;                             // the latest end among its stretches
  double seconds = 0;                   // time in the app, without glances between and without overlaps counted twice
  std::optional<AppIdentity> brokenBy;  // absent when it ended by stepping away or with the data

  friend bool operator==(const FocusStreak&, const FocusStreak&) = default;
};
OMBRELITH_RECORD(FocusStreak, app, start, end, seconds, brokenBy);

struct FocusStreaks {
  FocusStreaks() = delete;

  static constexpr double glance = 30;          // longest gap, and look elsewhere, that keeps a streak
  static constexpr double worthBreaking = 300;  // least streak whose breaker is counted
  static constexpr std::size_t shownPerDay = 3;
  static constexpr std::size_t shownBreakers = 5;

  struct Day {
    Date day;                          // start of the day in the report's calendar
    std::vector<FocusStreak> longest;  // longest first, at most shownPerDay
    friend bool operator==(const Day&, const Day&) = default;
  };

  struct Breaker {
    AppIdentity app;
    std::int64_t count = 0;  // counted streaks it broke
    friend bool operator==(const Breaker&, const Breaker&) = default;
  };

  struct Report {
    std::vector<Day> days;          // days with a streak, newest first
    std::vector<Breaker> breakers;  // most frequent first, at most shownBreakers
    friend bool operator==(const Report&, const Report&) = default;
  };

  // The streaks of the stretches (any order), by the start of their first
  // stretch. Stretches that end no later than they start are ignored.
  static std::vector<FocusStreak> streaks(const std::vector<FocusStretch>& stretches);
  // The streaks grouped by the day they began, and the apps that broke the
  // streaks of five minutes or more.
  static Report report(const std::vector<FocusStretch>& stretches, const LocalCalendar& calendar);
};
OMBRELITH_RECORD(FocusStreaks::Day, day, longest);
OMBRELITH_RECORD(FocusStreaks::Breaker, app, count);
OMBRELITH_RECORD(FocusStreaks::Report, days, breakers);

}  // namespace ombrelith::core
