/*
 * Reads the power profile and the time since boot, answering a failed read with a fallback value
 * instead of an error.
 */
#include "SnapshotEnvironment.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "Core/Foundation/Files.h"
#include "Platform/SystemFacts.h"

namespace ombrelith::grouping::detail {

bool powerSaving(const platform::SystemRoots& roots) {
  auto text = core::readFile(roots.sys / "firmware/acpi/platform_profile", 256);
  if (!text) return false;
  // The kernel ends the value with a newline, and the comparison below is exact.
  std::string profile = *text;
  while (!profile.empty() && (profile.back() == '\n' || profile.back() == ' ')) profile.pop_back();
  return profile == "low-power";
}

bool livePowerSaving() { return powerSaving({}); }

core::Duration uptime(core::Date at, const platform::SystemRoots& roots) {
  if (auto boot = platform::bootTime(roots)) return std::max(core::durationBetween(*boot, at), core::Duration::zero());
  // Zeroed first, so a failing clock call yields an uptime of zero.
  timespec since{};
  ::clock_gettime(CLOCK_BOOTTIME, &since);
  return std::chrono::seconds(since.tv_sec);
}

core::Duration liveUptime(core::Date at) {
  timespec sinceBoot{}, wall{};
  if (::clock_gettime(CLOCK_BOOTTIME, &sinceBoot) != 0 || ::clock_gettime(CLOCK_REALTIME, &wall) != 0)
    return uptime(at, {});
  const auto now =
      core::ReferenceClock::fromUnixSeconds(static_cast<double>(wall.tv_sec) + static_cast<double>(wall.tv_nsec) / 1e9);
  const core::Duration up = std::chrono::seconds(sinceBoot.tv_sec) + std::chrono::nanoseconds(sinceBoot.tv_nsec);
  // With 1000 s since boot, a date 2 s before now gives 998 s, and one more than 1000 s before now
  // gives zero.
  return std::max(up - core::durationBetween(at, now), core::Duration::zero());
}

}  // namespace ombrelith::grouping::detail
