#pragma once

// The totals of one window of the recorded history that the usage report
// and the recaps both show: the time apps were in front, in all and per
// app, and the bytes written to disk and moved over the network. Both read
// them here, so a week and the year over the same history add up the same
// recorded minutes and a window never shows more than a longer one that
// holds it. It only gathers and never fails: a view the history lacks, or a
// read that fails, leaves its figure empty.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Records/HistorySeries.h"

namespace ombrelith::core {
class HistoryStore;
}  // namespace ombrelith::core

namespace ombrelith::ui {

struct WindowTotals {
  // Absent without a time-in-front view or when its read fails.
  std::optional<double> activeSeconds;
  std::vector<core::AppTotal> inFront;  // seconds in front per app, most first
  double writtenBytes = 0;
  double networkBytes = 0;  // received and sent

  // What a read of a window asks besides the time in front: at most `apps`
  // apps in front (none for 0), and the byte totals.
  struct Reads {
    std::int64_t apps = 0;
    bool bytes = false;
  };

  // Reads [start, end] one figure after the other: time in front, the apps
  // in front, the bytes moved, the bytes written. Blocks: call it off the
  // interface thread.
  static WindowTotals load(const std::shared_ptr<core::HistoryStore>& history, core::Date start, core::Date end,
                           Reads reads);
};

}  // namespace ombrelith::ui
