#pragma once

// The bars of the history charts. A chart never draws raw points: it groups
// a series into bars of one length whose edges fall on round values of the
// local wall clock (14:00 to 15:00, midnight to midnight), also across a
// daylight-saving change. Bar k of an interval I covers the local seconds
// k × I up to (k + 1) × I, counted from midnight at the start of 1 January
// 2001 in the zone, so week bars start on Mondays.

#include <optional>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Records/HistorySeries.h"

namespace ombrelith::core {
class LocalCalendar;
}  // namespace ombrelith::core

namespace ombrelith::ui {

struct HistoryBin {
  core::Date start;    // a local-clock boundary
  core::Date end;      // the next boundary (excluded), at least a second after start
  double average = 0;  // the plain mean of the points' averages
  double maximum = 0;  // the largest of every point's maximum and average

  core::Date middle() const { return start + (end - start) / 2; }
  double seconds() const { return core::toSeconds(core::durationBetween(start, end)); }

  // The bars of the points (in any order) for the zone and an interval in
  // seconds: only bars holding a point, in time order. An interval of 0 or
  // less, or not a number, gives none. Points of a repeated fall-back hour
  // that come back to an index already closed make bars of their own.
  static std::vector<HistoryBin> bins(const std::vector<core::SeriesPoint>& points, const core::LocalCalendar& zone,
                                      double interval);
  // The first bar whose span holds the date, else the one whose middle is
  // nearest (the earlier on a tie); none for no bars.
  static std::optional<HistoryBin> bin(core::Date at, const std::vector<HistoryBin>& bins);

  friend bool operator==(const HistoryBin&, const HistoryBin&) = default;
};

// A plain stretch of time: the strips' throttled stretches.
struct HistorySpan {
  core::Date start;
  core::Date end;
  friend bool operator==(const HistorySpan&, const HistorySpan&) = default;
};

// The zone's offset from UTC cached over the stretch it holds for, so a long
// series asks the zone once per daylight-saving period instead of per point.
// A fresh clock is valid nowhere, so the first lookup fills it.
struct LocalClock {
  explicit LocalClock(const core::LocalCalendar& zone) : zone(&zone) {}

  const core::LocalCalendar* zone;
  double offset = 0;  // seconds east of UTC, daylight saving included
  core::Date validFrom = core::dateFromReference(kDistantFuture);
  core::Date validUntil = core::dateFromReference(-kDistantFuture);

  // Seconds since the reference instant plus the zone's offset there.
  double localSeconds(core::Date at);
  // The instant whose wall-clock time is `local`: the earlier occurrence of a
  // repeated time; a time inside a spring-forward gap is read with the offset
  // of a day before (the jump plus its distance into the gap).
  static core::Date instant(double local, const core::LocalCalendar& zone);

  static constexpr double kDistantFuture = 63'113'904'000;  // about year 4001
};

}  // namespace ombrelith::ui
