#pragma once

#include <chrono>

#include "Core/Foundation/Date.h"

namespace ombrelith::core {

// How eagerly the machine is sampled: `visible` while anything showing live
// figures is on screen, `idle` otherwise.
enum class SamplingCadence { idle, visible };

// The base interval between two ticks of a cadence; the snapshot source may
// stretch it (a longer visible interval, power saving).
constexpr Duration interval(SamplingCadence cadence) {
  return cadence == SamplingCadence::visible ? Duration(std::chrono::seconds(1))
                                             : Duration(std::chrono::seconds(10));
}

}  // namespace ombrelith::core
