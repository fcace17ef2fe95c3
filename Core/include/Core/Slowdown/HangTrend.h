#pragma once

// Apps that stop responding more often this week than they used to.

#include <cstdint>
#include <functional>
#include <string>

#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct HangTrend {
  HangTrend() = delete;

  // One app whose hangs got worse.
  struct Worse {
    std::string appName;        // as the hang reports give it
    std::int64_t thisWeek = 0;  // hang reports of the last 7 days
    double before = 0;          // hang reports of the three weeks before, per week

    friend bool operator==(const Worse&, const Worse&) = default;
  };
};
OMBRELITH_RECORD(HangTrend::Worse, appName, thisWeek, before);

}  // namespace ombrelith::core
