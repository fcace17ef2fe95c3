#pragma once

// Small facts about this Linux system that rules written around other systems'
// constants need: the first regular user id, the moment the system booted and
// the name texts call the system by.

#include <optional>
#include <string>
#include <sys/types.h>

#include "Core/Foundation/Date.h"
#include "Platform/SystemRoots.h"

namespace ombrelith::platform {

// UID_MIN from /etc/login.defs; 1000 when the file or the line is missing or bad.
uid_t firstRegularUserID(const SystemRoots& roots = {});

// The boot time ("btime" in /proc/stat), from which process start times are
// computed; absent when it cannot be read.
std::optional<core::Date> bootTime(const SystemRoots& roots = {});

// The system's name as texts show it: NAME from /etc/os-release ("Debian
// GNU/Linux"), unquoted; "Linux" when the file or the line is missing or empty.
std::string systemName(const SystemRoots& roots = {});

}  // namespace ombrelith::platform
