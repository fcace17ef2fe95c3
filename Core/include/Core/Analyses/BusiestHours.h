#pragma once

// How hard the machine usually works at each hour of the week: recorded hours
// of processor load folded into a grid of weekday by hour, with the hardest
// and the idlest hour named once enough history exists.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/StoreError.h"

namespace ombrelith::core {

class LocalCalendar;

// The whole machine's processor load in one recorded hour.
struct HourSample {
  Date at;                    // the start of the hour
  double cpu = 0;             // average over the recorded part of the hour
  double coveredMinutes = 0;  // minutes of the hour that were recorded

  friend bool operator==(const HourSample&, const HourSample&) = default;
};
OMBRELITH_RECORD(HourSample, at, cpu, coveredMinutes);

class HourRhythmStore {
 public:
  virtual ~HourRhythmStore() = default;
  // One sample per recorded hour starting at or after `from` and before
  // `to`, oldest first; hours without a CPU average are left out, and an hour
  // without a stored count of minutes counts 60.
  virtual std::expected<std::vector<HourSample>, StoreError> hourSamples(Date from, Date to) = 0;
};

struct BusiestHours {
  struct Cell {
    std::int64_t weekday = 1;  // 1 = Sunday ... 7 = Saturday
    std::int64_t hour = 0;     // 0...23
    double average = 0;        // weighted by covered minutes
    double minutes = 0;
    std::int64_t days = 0;  // distinct calendar days that contributed

    std::int64_t id() const { return weekday * 100 + hour; }
    friend bool operator==(const Cell&, const Cell&) = default;
  };

  std::vector<Cell> cells;  // by weekday, then hour
  std::optional<Cell> hardest;
  std::optional<Cell> idlest;  // only when two cells or more can be named
  std::int64_t dayCount = 0;   // distinct days with counted samples
  std::optional<Date> since;   // the earliest sample given, counted or not

  friend bool operator==(const BusiestHours&, const BusiestHours&) = default;

  static constexpr double namedMinutes = 120;  // a named cell's least covered minutes
  static constexpr std::int64_t namedDays = 2;
  static constexpr std::int64_t minimumDays = 7;  // days of history before any cell is named
  static constexpr int weeks = 12;                // weeks of samples the card reads

  // The grid of the samples (in any order). A sample counts only with
  // covered minutes above 0 and a finite load.
  static BusiestHours read(const std::vector<HourSample>& samples, const LocalCalendar& calendar);
  // The seven weekday numbers in display order, from the first weekday.
  static std::vector<std::int64_t> weekdays(const LocalCalendar& calendar);
};
OMBRELITH_RECORD(BusiestHours::Cell, weekday, hour, average, minutes, days);
OMBRELITH_RECORD(BusiestHours, cells, hardest, idlest, dayCount, since);

}  // namespace ombrelith::core
