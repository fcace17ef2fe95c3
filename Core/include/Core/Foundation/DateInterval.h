#pragma once

// A span of time from a start to an end (never before the start).

#include <functional>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Hashing.h"

namespace ombrelith::core {

struct DateInterval {
  Date start;
  Date end;

  double seconds() const { return referenceSeconds(end) - referenceSeconds(start); }
  // The start is inside, the end is not.
  bool contains(Date date) const { return start <= date && date < end; }

  friend bool operator==(const DateInterval&, const DateInterval&) = default;
};

}  // namespace ombrelith::core

template <>
struct std::hash<ombrelith::core::DateInterval> {
  std::size_t operator()(const ombrelith::core::DateInterval& i) const {
    return ombrelith::core::hashFields(i.start, i.end);
  }
};
