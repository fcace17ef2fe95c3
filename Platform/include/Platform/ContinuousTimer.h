#pragma once

// Timed waits that count the time the machine spends asleep.
//
// The rule: a wait whose length is a span of elapsed time that includes
// sleep (the snapshot loop's interval, the interval of a one-shot
// measurement, any wait described as counting sleep) is measured on the
// continuous clock, CLOCK_BOOTTIME, and goes through this file:
// ContinuousTimer for a call at a deadline, sleepContinuous for a blocking
// wait. std::this_thread::sleep_for, condition-variable and poll timeouts and
// Qt timers run on CLOCK_MONOTONIC, which stops during a suspend, so a
// 10-second wait that spans an hour of sleep still waits its 10 seconds after
// the wake. Those remain right for waits in which sleep must not count: a
// deadline for a peer's answer, a back-off after a failure.

#include <functional>
#include <memory>
#include <stop_token>
#include <string_view>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Date.h"

namespace ombrelith::platform {

class ContinuousTimer {
 public:
  using Instant = core::ContinuousClock::time_point;
  using Fire = std::move_only_function<void()>;

  // Starts the timer's own thread, named `threadName`. One timerfd on
  // CLOCK_BOOTTIME is armed for the earliest deadline. Where the kernel
  // refuses such a timer the thread waits on steady_clock instead (which
  // stops during a suspend), and says so once in the log.
  explicit ContinuousTimer(std::string_view threadName = "app.ombrelith.timer");
  // Ends the thread; calls not yet made are dropped. A call in progress
  // finishes first, unless the timer is destroyed from within that call.
  ~ContinuousTimer();
  ContinuousTimer(const ContinuousTimer&) = delete;
  ContinuousTimer& operator=(const ContinuousTimer&) = delete;

  // Calls `fire` once, on the timer's thread, when the continuous clock
  // reaches `deadline` (at once when it has passed). Calls are made in
  // deadline order, those of one deadline in the order they were scheduled.
  // A scheduled call cannot be withdrawn: its owner makes a late or unwanted
  // call harmless. Calls run one at a time and hold up those due after them,
  // so each should be short (post the work elsewhere).
  //
  // A call given a `tolerance` may be made up to that much after its
  // deadline, so that it shares a wake-up with another call instead of
  // waking the machine on its own; it is never made before its deadline.
  void at(Instant deadline, Fire fire, core::Duration tolerance = core::Duration::zero());
  // The same, `delay` from now (a negative delay is none).
  void after(core::Duration delay, Fire fire, core::Duration tolerance = core::Duration::zero());

  // The process-wide timer: its thread starts on first use and lives until
  // the process ends.
  static ContinuousTimer& shared();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Blocks the caller for `duration` on the continuous clock, or less when a
// stop is requested. True when the whole duration passed.
bool sleepContinuous(core::Duration duration, std::stop_token stop = {});

}  // namespace ombrelith::platform
