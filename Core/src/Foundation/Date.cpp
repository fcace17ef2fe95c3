#include "Core/Foundation/Date.h"

#include <cmath>

namespace ombrelith::core {

ReferenceClock::time_point ReferenceClock::now() { return fromSystem(std::chrono::system_clock::now()); }

ReferenceClock::time_point ReferenceClock::fromSystem(std::chrono::system_clock::time_point t) {
  auto unix = std::chrono::duration<double>(t.time_since_epoch()).count();
  return fromUnixSeconds(unix);
}

std::chrono::system_clock::time_point ReferenceClock::toSystem(time_point t) {
  using SystemDuration = std::chrono::system_clock::duration;
  const double ticks = toUnixSeconds(t) * SystemDuration::period::den / SystemDuration::period::num;
  // Rounding a date no system clock can hold (or NaN) into its integer is
  // undefined: such dates saturate, and NaN reads as the epoch.
  if (std::isnan(ticks)) return {};
  if (ticks >= 9223372036854775808.0) return std::chrono::system_clock::time_point::max();
  if (ticks < -9223372036854775808.0) return std::chrono::system_clock::time_point::min();
  return std::chrono::system_clock::time_point(SystemDuration(static_cast<SystemDuration::rep>(std::llround(ticks))));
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
