#pragma once

// Which app a process belongs to, and whether it is the system's own, as its
// control group tells it. Desktops that follow systemd's conventions start
// every app in a unit of the user's service manager named after the app's
// desktop entry:
//   app[-<launcher>]-<desktop id>-<random>.scope   (GNOME "app-gnome-...",
//                                                   flatpak "app-flatpak-...")
//   app[-<launcher>]-<desktop id>[@<random>].service
//   app-<desktop id>.slice                          (an app's own slice, which
//                                                   holds its helpers and the
//                                                   shells a terminal spawns)
//   snap.<snap>.<app>-<uuid>.scope                  (desktop id <snap>_<app>)
// Unit names escape bytes as "\xNN"; a "-" inside a desktop id is "\x2d".
//
// The system's own processes are the kernel's threads and everything systemd
// runs as a system service (system.slice) or as a service manager itself
// (init.scope), whatever folder their program lives in.

#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "Platform/SystemRoots.h"

namespace ombrelith::platform {

// The path in the unified (v2) hierarchy: the rest of the "0::" line of a
// /proc/<pid>/cgroup text; absent when there is no such line.
std::optional<std::string_view> unifiedCgroupPath(std::string_view cgroupText);

// A unit name with every well-formed "\xNN" escape undone; anything else is
// kept as it is.
std::string unescapeUnitName(std::string_view name);

// The desktop id one unit name stands for; absent for every other unit, and
// for an id that could not name a file (empty, holding "/" or a zero byte,
// or beginning with ".").
std::optional<std::string> desktopIDOfUnit(std::string_view unit);

// The desktop id of the innermost app unit on a cgroup path (the process's
// own unit first, then the slices around it); absent when none names an app.
std::optional<std::string> desktopIDOfCgroup(std::string_view path);

// Whether a cgroup path is the system's: under system.slice, or in a service
// manager's init.scope.
bool isSystemCgroup(std::string_view path);

// Whether a /proc/<pid>/stat text is a kernel thread's: the PF_KTHREAD flag
// in its flags (field 9) or kthreadd (pid 2) as its parent. False for a text
// that is not a stat line.
bool isKernelThreadStat(std::string_view statText);

// What the control group says about one process.
struct ProcessScope {
  std::optional<std::string> desktopID;  // the app its unit names
  bool isSystem = false;                 // a kernel thread, or in system.slice or an init.scope

  friend bool operator==(const ProcessScope&, const ProcessScope&) = default;
};

// Reads <proc>/<pid>/stat and <proc>/<pid>/cgroup. A process whose files
// cannot be read (gone, or hidden from us) has neither an app nor the
// system's mark.
ProcessScope readProcessScope(pid_t pid, const SystemRoots& roots = {});

}  // namespace ombrelith::platform
