#pragma once

// The agent or active time of one day.

#include <functional>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Hashing.h"
#include "Core/Foundation/JsonFwd.h"

namespace ombrelith::core {

struct DayTotal {
  Date day;  // the start of the day
  double seconds = 0;

  friend bool operator==(const DayTotal&, const DayTotal&) = default;
};

OMBRELITH_JSON_CODING(DayTotal);

}  // namespace ombrelith::core

template <>
struct std::hash<ombrelith::core::DayTotal> {
  std::size_t operator()(const ombrelith::core::DayTotal& d) const {
    return ombrelith::core::hashFields(d.day, d.seconds);
  }
};
