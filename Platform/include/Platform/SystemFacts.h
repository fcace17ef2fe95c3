#pragma once

// Small facts about this Linux system that rules written around other systems'
// constants need: the first regular user id and the moment the system booted.

#include <optional>
#include <sys/types.h>

#include "Core/Date.h"
#include "Platform/SystemRoots.h"

namespace ombrelith::platform {

// UID_MIN from /etc/login.defs; 1000 when the file or the line is missing or bad.
uid_t firstRegularUserID(const SystemRoots& roots = {});

// The boot time ("btime" in /proc/stat), from which process start times are
// computed; absent when it cannot be read.
std::optional<core::Date> bootTime(const SystemRoots& roots = {});

}  // namespace ombrelith::platform
