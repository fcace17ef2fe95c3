#pragma once

// The agent or active time of one day.

#include <functional>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct DayTotal {
  Date day;  // the start of the day
  double seconds = 0;

  friend bool operator==(const DayTotal&, const DayTotal&) = default;
};
OMBRELITH_RECORD(DayTotal, day, seconds);

OMBRELITH_JSON_CODING(DayTotal);

}  // namespace ombrelith::core
