#pragma once

// The timed waits of the snapshot loop, an interface so tests drive them by
// hand. The live one counts on the continuous clock (CLOCK_BOOTTIME, through
// platform::ContinuousTimer), so a wait that spans a suspend ends on time
// after the wake instead of running its whole length again; steady_clock and
// condition variables stop while the machine sleeps.

#include <functional>
#include <memory>

#include "Core/Foundation/Date.h"

namespace ombrelith::grouping {

class SnapshotTimer {
 public:
  using Fire = std::move_only_function<void()>;

  virtual ~SnapshotTimer() = default;

  // Calls `fire` once, on the timer's own thread, when `delay` has passed on
  // the continuous clock. The call may come up to `tolerance` late. A
  // scheduled call cannot be withdrawn: whoever schedules it makes a late or
  // unwanted call harmless.
  virtual void schedule(core::Duration delay, core::Duration tolerance, Fire fire) = 0;

  // The live timer: platform::ContinuousTimer::shared(), whose one thread
  // starts on first use and lives until the process ends.
  static std::shared_ptr<SnapshotTimer> continuous();
};

}  // namespace ombrelith::grouping
