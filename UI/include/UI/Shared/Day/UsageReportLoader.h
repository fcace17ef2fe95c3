#pragma once

// Fills the usage report of the last week or month (the report PDF lays it
// out) from what was recorded: the daily, time-in-front, power-event and
// battery views of the history store, the alert log and the crash reports.
// It only gathers: it shows and writes nothing and never fails; a figure
// whose source is missing or fails keeps the value of an empty answer.

#include <optional>
#include <string>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Reports/UsageReport.h"
#include "UI/Shared/History/DayStory.h"

namespace ombrelith::ui {

struct UsageReportLoader {
  UsageReportLoader() = delete;

  static constexpr std::int64_t alertLimit = 2'000;
  static constexpr std::int64_t energyCandidates = 200;
  static constexpr std::int64_t peakApps = 3;

  // Blocks: call it off the interface thread. The store calls run one after
  // the other in the report's order.
  static core::UsageReport load(const DayStorySources& sources, core::UsageReport::Period period,
                                std::optional<std::string> mac, core::Date now, const core::LocalCalendar& calendar);
};

}  // namespace ombrelith::ui
