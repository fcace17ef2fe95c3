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
  const double nanoseconds = (to - from).count() * 1e9;
  // llround is undefined past the integer's range and for NaN: a span no
  // clock gives saturates instead, and a span that is not a number is none.
  if (std::isnan(nanoseconds)) return Duration::zero();
  if (nanoseconds >= 9223372036854775808.0) return Duration::max();
  if (nanoseconds < -9223372036854775808.0) return Duration::min();
  return Duration(static_cast<std::int64_t>(std::llround(nanoseconds)));
}

}  // namespace ombrelith::core
