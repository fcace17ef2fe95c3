/*
 * Turns the start of a process, which the kernel counts in clock ticks since boot, into a date by
 * adding those ticks, as seconds, to the boot time.
 */
#include "Platform/ProcessStart.h"

#include <string>

#include <unistd.h>

#include "Core/Foundation/Files.h"
#include "Platform/ProcessFiles.h"
#include "Platform/SystemFacts.h"

namespace ombrelith::platform {

std::optional<std::uint64_t> processStartTicks(pid_t pid, const SystemRoots& roots) {
  if (pid < 1) return std::nullopt;
  auto contents = core::readFile(roots.proc / std::to_string(pid) / "stat", 64 << 10);
  if (!contents) return std::nullopt;
  auto stat = parseProcessStat(*contents);
  if (!stat) return std::nullopt;
  return stat->startTicks;
}

std::optional<core::Date> processStartTime(pid_t pid, const SystemRoots& roots) {
  auto ticks = processStartTicks(pid, roots);
  if (!ticks) return std::nullopt;
  auto boot = bootTime(roots);
  if (!boot) return std::nullopt;
  static const long perSecond = ::sysconf(_SC_CLK_TCK);
  if (perSecond <= 0) return std::nullopt;
  // Dividing as doubles keeps the fraction of a second: at 100 ticks a second, 12345 ticks put the
  // start 123.45 seconds after boot.
  return *boot + core::ReferenceClock::duration(static_cast<double>(*ticks) / static_cast<double>(perSecond));
}

}  // namespace ombrelith::platform
