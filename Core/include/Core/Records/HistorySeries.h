#pragma once

// The shapes in which recorded history answers: a point of a series, one day
// of a daily series, one app with one figure, and a total over a span.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/AppIdentity.h"

namespace ombrelith::core {

// One point of a recorded series.
struct SeriesPoint {
  Date at;         // the start of the period the point sums up
  double average = 0;  // the metric's mean over the period, in the metric's unit
  double maximum = 0;  // the highest reading in the period
  friend bool operator==(const SeriesPoint&, const SeriesPoint&) = default;
};
OMBRELITH_RECORD(SeriesPoint, at, average, maximum);

// One calendar day of a daily series. Not stored.
struct DayValue {
  Date day;  // the start of the calendar day
  double average = 0;
  double maximum = 0;
  friend bool operator==(const DayValue&, const DayValue&) = default;
};
OMBRELITH_RECORD(DayValue, day, average, maximum);

// One app with one figure, in the unit the answering query states.
struct AppTotal {
  AppIdentity app;
  double value = 0;

  const std::string& id() const { return app.id; }

  friend bool operator==(const AppTotal&, const AppTotal&) = default;
};
OMBRELITH_RECORD(AppTotal, app, value);

// A total over a span (today, 7 days, a year...). Not stored.
struct SpanTotal {
  double value = 0;
  // The recorded history does not reach back to the start of the span, so
  // the true total may be larger; readers show it as "at least".
  bool isLowerBound = false;

  // Joins a counter the system keeps since startup with the recorded history
  // into a total over the span that began at `spanStart`.
  //   boot: when the machine last started (now minus the uptime)
  //   sinceStartup: the system's counter since startup, absent when unread
  //   historyBeforeBoot: recorded total from spanStart up to boot
  //   historySinceStart: recorded total from spanStart up to now
  //   firstRecorded: the start of the record, absent when nothing is recorded
  static SpanTotal combine(Date spanStart, Date boot, std::optional<std::uint64_t> sinceStartup,
                           double historyBeforeBoot, double historySinceStart, std::optional<Date> firstRecorded);

  friend bool operator==(const SpanTotal&, const SpanTotal&) = default;
};
OMBRELITH_RECORD(SpanTotal, value, isLowerBound);

OMBRELITH_JSON_CODING(SeriesPoint);
OMBRELITH_JSON_CODING(AppTotal);

}  // namespace ombrelith::core
