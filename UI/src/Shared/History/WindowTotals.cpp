/*
 * Gathers the totals of a time window from whichever kinds of store the history object turns out
 * to be. A store of another kind, or a failed read, leaves the matching fields as they were
 * initialised.
 */
#include "UI/Shared/History/WindowTotals.h"

#include "Core/Devices/TimeInFront.h"
#include "Core/Records/HistoryStores.h"

namespace ombrelith::ui {

WindowTotals WindowTotals::load(const std::shared_ptr<core::HistoryStore>& history, core::Date start, core::Date end,
                                Reads reads) {
  WindowTotals totals;
  if (auto focus = std::dynamic_pointer_cast<core::FocusStore>(history)) {
    if (auto total = focus->totalTime(start, end)) totals.activeSeconds = *total;
    // With no apps asked for, the query is skipped.
    if (reads.apps > 0)
      if (auto apps = focus->timeByApp(start, end, reads.apps)) totals.inFront = std::move(*apps);
  }
  if (reads.bytes)
    if (auto daily = std::dynamic_pointer_cast<core::DailyHistoryStore>(history)) {
      if (auto network = daily->total({core::Metric::netIn, core::Metric::netOut}, start, end))
        totals.networkBytes = *network;
      if (auto written = daily->total({core::Metric::diskWrite}, start, end)) totals.writtenBytes = *written;
    }
  return totals;
}

}  // namespace ombrelith::ui
