#pragma once

// Apps that stop responding more often this week than they used to.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Core/Devices/CrashReport.h"
#include "Core/Foundation/Date.h"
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

  // The apps with more than two hangs in the last 7 days and at least twice
  // their weekly average of the three weeks before, most hangs first. Empty
  // while no report (crash or hang) is older than 14 days: too little history
  // to compare with.
  static std::vector<Worse> worse(const std::vector<CrashReport>& reports, Date now);
};
OMBRELITH_RECORD(HangTrend::Worse, appName, thisWeek, before);

}  // namespace ombrelith::core
