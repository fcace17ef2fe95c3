#include "Core/Foundation/Date.h"

#include <cmath>

namespace ombrelith::core {

ReferenceClock::time_point ReferenceClock::now() { return fromSystem(std::chrono::system_clock::now()); }

ReferenceClock::time_point ReferenceClock::fromSystem(std::chrono::system_clock::time_point t) {
  auto unix = std::chrono::duration<double>(t.time_since_epoch()).count();
  return fromUnixSeconds(unix);
}

std::chrono::system_clock::time_point ReferenceClock::toSystem(time_point t) {
  auto unix = std::chrono::duration<double>(toUnixSeconds(t));
  return std::chrono::system_clock::time_point(
      std::chrono::round<std::chrono::system_clock::duration>(unix));
}

ReferenceClock::time_point ReferenceClock::fromUnixSeconds(double seconds) {
  return time_point(duration(seconds - unixOffset));
}

double ReferenceClock::toUnixSeconds(time_point t) { return t.time_since_epoch().count() + unixOffset; }

Duration durationBetween(Date from, Date to) {
  return Duration(static_cast<std::int64_t>(std::llround((to - from).count() * 1e9)));
}

}  // namespace ombrelith::core
