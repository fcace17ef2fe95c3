#pragma once

// Measures how long apps take to launch: from the start of an app's process
// to the appearance of its first window, one row per launch. Launches in the
// first five minutes after start-up (login items, restored sessions) and
// measurements outside (0, 120] seconds are not kept.

#include <functional>

#include "Core/Foundation/Clock.h"
#include "Recorders/DesktopActivity.h"
#include "Recorders/HistoryProvider.h"

namespace ombrelith::recorders {

class LaunchRecorder {
 public:
  // Seconds since the machine started, sleep included.
  using Uptime = std::function<double()>;

  LaunchRecorder(HistoryProvider history, Uptime uptime = machineUptime(),
                 const core::WallClock& clock = core::WallClock::system());

  // One app's first window appeared now. True when a row was saved.
  bool launched(const RunningApp& app);

  // CLOCK_BOOTTIME.
  static Uptime machineUptime();

 private:
  HistoryProvider history_;
  Uptime uptime_;
  const core::WallClock& clock_;
};

}  // namespace ombrelith::recorders
