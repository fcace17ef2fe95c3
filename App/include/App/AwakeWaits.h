#pragma once

// Waits measured in awake time, for the app model's connection-lost check:
// a Qt timer on the calling thread's event loop. Qt's timers run on
// CLOCK_MONOTONIC, which stops while the machine is suspended, so an hour
// asleep in the middle of a minute's wait leaves the rest of the minute to
// run after the wake. Waits whose time must include sleep go through
// platform::ContinuousTimer instead.

#include <functional>
#include <memory>

#include "App/AppModel.h"

namespace ombrelith::app {

// Calls `fire` once on this thread's event loop after `delay` of awake time
// (none for a negative delay, at most 24 days: a timer's limit), to the
// millisecond. Destroying the result on this thread withdraws the call.
std::unique_ptr<AwakeWait> waitAwakeHere(core::Duration delay, std::function<void()> fire);

}  // namespace ombrelith::app
