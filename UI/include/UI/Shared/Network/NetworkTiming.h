#pragma once

// Where the Network tab's models run their blocking reads and how they wait
// between passes. Reads run off the interface thread and their answers come
// back to it as queued calls; waits are measured on the continuous clock, so
// a poll interval that spans a sleep does not start over after the wake.
// Tests hand in a runner and a timer of their own.

#include <functional>

#include "Core/Foundation/Date.h"

namespace ombrelith::ui {

struct NetworkTiming {
  // Runs one blocking read.
  using Runner = std::function<void(std::function<void()>)>;
  // Calls back on the interface thread once `delay` has passed. A call cannot
  // be withdrawn: the caller makes a late one harmless.
  using Timer = std::function<void(core::Duration delay, std::function<void()> fire)>;

  Runner runner;
  Timer timer;

  // The global thread pool and the shared continuous timer.
  static NetworkTiming live();
};

}  // namespace ombrelith::ui
