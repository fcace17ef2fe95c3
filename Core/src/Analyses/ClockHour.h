#pragma once

// The start of the local clock hour that holds a date, found through the
// zone's offset so that both passes of a repeated hour keep their own start.

#include <cmath>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"

namespace ombrelith::core::analyses {

inline Date clockHourStart(Date at, const LocalCalendar& calendar) {
  const double local = ReferenceClock::toUnixSeconds(at) + calendar.utcOffsetSeconds(at);
  double intoHour = std::fmod(local, 3600.0);
  if (intoHour < 0) intoHour += 3600.0;
  return at - ReferenceClock::duration(intoHour);
}

}  // namespace ombrelith::core::analyses
