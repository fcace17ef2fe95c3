#pragma once

// Sort keys for figures and dates that can be NaN. A comparator that meets a
// NaN breaks the strict weak order the standard sorts rely on (undefined
// behaviour), so a NaN is mapped to a rank below every number before it is
// compared: last in a descending order, first in an ascending one.

#include <cmath>
#include <limits>

#include "Core/Foundation/Date.h"

namespace ombrelith::core {

inline double sortKey(double value) { return std::isnan(value) ? -std::numeric_limits<double>::infinity() : value; }

// A date that is not a number sorts as the oldest.
inline double sortKey(Date date) { return sortKey(referenceSeconds(date)); }

}  // namespace ombrelith::core
