#pragma once

// Points in time and durations as the stored forms carry them.
//
// A Date counts seconds (as a double) since 2001-01-01 00:00:00 UTC, which is
// exactly what every stored file and helper reply holds, so encoding and
// decoding never round. A Duration is whole nanoseconds: every interval the
// system measures fits, and the common ones (1 s, 1 min, 1 h, 1 day) are exact.

#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>

namespace ombrelith::core {

// A clock whose epoch is the reference date 2001-01-01 00:00:00 UTC.
struct ReferenceClock {
  using rep = double;
  using period = std::ratio<1>;
  using duration = std::chrono::duration<double>;
  using time_point = std::chrono::time_point<ReferenceClock>;
  static constexpr bool is_steady = false;

  // Seconds between the Unix epoch and the reference date.
  static constexpr double unixOffset = 978307200.0;

  static time_point now();
  static time_point fromSystem(std::chrono::system_clock::time_point t);
  static std::chrono::system_clock::time_point toSystem(time_point t);
  static time_point fromUnixSeconds(double seconds);
  static double toUnixSeconds(time_point t);
};

using Date = ReferenceClock::time_point;
using Duration = std::chrono::nanoseconds;

inline Date dateFromReference(double seconds) { return Date(ReferenceClock::duration(seconds)); }
inline double referenceSeconds(Date d) { return d.time_since_epoch().count(); }

// A day of 24 hours, in seconds (a calendar day around a clock change is not).
inline constexpr double secondsPerDay = 86'400;

// Seconds in a duration as a double (rates divide by it).
inline double toSeconds(Duration d) { return std::chrono::duration<double>(d).count(); }

// Whole nanoseconds of a span between two dates, rounded to nearest (halves
// away from zero); a span past the range saturates, one that is not a number
// (a date that is not) gives zero.
Duration durationBetween(Date from, Date to);

}  // namespace ombrelith::core

template <>
struct std::hash<ombrelith::core::Date> {
  std::size_t operator()(const ombrelith::core::Date& d) const noexcept {
    return std::hash<double>{}(d.time_since_epoch().count());
  }
};
