#pragma once

// The two facts of the machine the sampler reads besides its sources.

#include "Core/Foundation/Date.h"
#include "Platform/SystemRoots.h"

namespace ombrelith::grouping::detail {

// Whether the machine runs in its power-saving profile: the firmware's
// platform profile reads "low-power" (what the desktop's power-saver mode
// selects). False where the firmware offers no profile.
bool livePowerSaving();
bool powerSaving(const platform::SystemRoots& roots);

// The time since the machine started at a date, never below zero.
// liveUptime takes the kernel's continuous count since boot and moves it to
// `at` by the wall clock: the boot time line of /proc/stat is the same count
// taken from the wall clock (in whole seconds), and the CPU reader reads that
// file in the same tick, so it is not read twice. uptime() reads the date
// less the boot time in `roots`; when the boot time cannot be read, the
// kernel's own count since boot in whole seconds.
core::Duration liveUptime(core::Date at);
core::Duration uptime(core::Date at, const platform::SystemRoots& roots);

}  // namespace ombrelith::grouping::detail
