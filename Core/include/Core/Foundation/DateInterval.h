#pragma once

// A span of time from a start to an end (never before the start).

#include <functional>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct DateInterval {
  Date start;
  Date end;

  double seconds() const { return referenceSeconds(end) - referenceSeconds(start); }
  // The start is inside, the end is not.
  bool contains(Date date) const { return start <= date && date < end; }

  friend bool operator==(const DateInterval&, const DateInterval&) = default;
};
OMBRELITH_RECORD(DateInterval, start, end);

}  // namespace ombrelith::core
