#pragma once

// When a process started, as /proc/<pid>/stat tells it. A pid and its start
// together name one process instance: a pid the kernel hands out again gets a
// later start.

#include <cstdint>
#include <optional>
#include <sys/types.h>

#include "Core/Foundation/Date.h"
#include "Platform/SystemRoots.h"

namespace ombrelith::platform {

// Clock ticks between boot and the start of the process (field 22 of stat);
// absent when the process is gone or the file is malformed.
std::optional<std::uint64_t> processStartTicks(pid_t pid, const SystemRoots& roots = {});

// The same start as a point in time: the boot time plus the ticks.
std::optional<core::Date> processStartTime(pid_t pid, const SystemRoots& roots = {});

}  // namespace ombrelith::platform
