#pragma once

// Where the time each app spent in front is kept: the history database, or
// the simulated history of the demonstration mode. The time-in-front
// recorder writes the spans; the time-in-front card, the usage reports, the
// focus streaks and the list of unused apps read them.
//
// Every call blocks until the store answers; callers run them on the store's
// executor, never on the interface thread. Windows run from `from`
// (included) to `to` (excluded); a span counts within a window from the
// later of its start and `from` to the earlier of its end and `to`.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Core/Analyses/FocusStretch.h"
#include "Core/Foundation/Date.h"
#include "Core/Records/AppIdentity.h"
#include "Core/Records/HistorySeries.h"
#include "Core/Records/StoreError.h"

namespace ombrelith::core {

class FocusStore {
 public:
  virtual ~FocusStore() = default;

  // Stores that the app was in front from `start` to `end`. A span whose end
  // is not later than its start is not stored; one with the start of a
  // stored span replaces it.
  virtual std::expected<void, StoreError> saveSpan(const AppIdentity& app, Date start, Date end) = 0;

  // One total per app with a span overlapping the window, in seconds of the
  // spans clipped to it; largest first, equal totals by app id; at most
  // `limit`.
  virtual std::expected<std::vector<AppTotal>, StoreError> timeByApp(Date from, Date to, std::int64_t limit) = 0;

  // Seconds of all spans clipped to the window; 0 when none overlaps it.
  virtual std::expected<double, StoreError> totalTime(Date from, Date to) = 0;

  // The start of the earliest stored span; absent when none is stored.
  virtual std::expected<std::optional<Date>, StoreError> firstStart() = 0;

  // For each app id with a stored span, the latest end of its spans.
  virtual std::expected<std::map<std::string, Date>, StoreError> lastFrontByApp() = 0;

  // The spans starting at or after `from` and before `to`, earliest start first.
  virtual std::expected<std::vector<FocusStretch>, StoreError> spans(Date from, Date to) = 0;
};

}  // namespace ombrelith::core
