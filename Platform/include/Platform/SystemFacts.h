#pragma once

// Small facts about this Linux system that rules written around other systems'
// constants need: the first regular user id, the moment the system booted,
// when the user logged in and the name texts call the system by.

#include <sys/types.h>
#include <unistd.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Foundation/Date.h"
#include "Platform/Bus.h"
#include "Platform/SystemRoots.h"

namespace ombrelith::platform {

// UID_MIN from /etc/login.defs; 1000 when the file or the line is missing or bad.
uid_t firstRegularUserID(const SystemRoots& roots = {});

// The boot time ("btime" in /proc/stat), from which process start times are
// computed; absent when it cannot be read.
std::optional<core::Date> bootTime(const SystemRoots& roots = {});

// When the user's present login began. Asked of logind on `systemBus`: the
// start of the user's graphical session, else of the user's first session
// of this boot; without an answer, the start of the process that leads this
// process's session. Absent when none of these is known. Blocks on the bus
// for at most a second: call it off the interface thread.
std::optional<core::Date> loginTime(const std::function<std::expected<Bus, BusError>()>& systemBus = &Bus::system,
                                    uid_t user = ::getuid(), const SystemRoots& roots = {});

// The system's name as texts show it: NAME from /etc/os-release ("Debian
// GNU/Linux"), unquoted; "Linux" when the file or the line is missing or empty.
std::string systemName(const SystemRoots& roots = {});

// One key of /etc/os-release ("VERSION_ID", "LOGO"), unquoted and trimmed;
// empty when the file or the key is missing. A later line wins.
std::string osReleaseValue(std::string_view key, const SystemRoots& roots = {});

// The system with its version as a profile names it: NAME and VERSION_ID
// ("Debian GNU/Linux 12"), the name alone without a version.
std::string systemWithVersion(const SystemRoots& roots = {});

// The computer's name as the user gave it: hostname1's pretty name (asked
// on the system bus when `askBus`), else PRETTY_HOSTNAME of
// /etc/machine-info, else the host name; empty when none is set. Blocks on
// the bus for at most a second: call it off the interface thread.
std::string computerName(const SystemRoots& roots = {}, bool askBus = true);

}  // namespace ombrelith::platform
