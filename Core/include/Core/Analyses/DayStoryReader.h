#pragma once

// Reads one calendar day from the history stores into its story: the events,
// the apps behind each busy or slow stretch, the time in front and the time
// coding agents worked.

#include <vector>

#include "Core/Analyses/DayEvent.h"
#include "Core/Devices/CrashReport.h"
#include "Core/Foundation/Date.h"

namespace ombrelith::core {

class AlertStateStore;
class HistoryStore;
class LocalCalendar;

struct DayStoryReader {
  DayStoryReader() = delete;

  static constexpr double defaultBucket = 900;  // seconds, when the series shows no spacing
  static constexpr int appsPerEvent = 3;

  // The day holding `day`, read up to `now` at the latest. Only the narrow
  // store contracts `history` also fulfils are used; a failed read counts as
  // nothing and the reading goes on. A day that has not begun by `now`, or a
  // store without daily series, gives the empty story without any read. The
  // crash reports are passed on as they are.
  static DayStoryResult read(Date day, Date now, HistoryStore& history, bool hasBattery, AlertStateStore* alerts,
                             const std::vector<CrashReport>& crashes, const LocalCalendar& calendar);
};

}  // namespace ombrelith::core
