#pragma once

// The plain-text description of the machine at this moment that grounds the
// on-device assistant's answers: the time, the latest headline figures, the
// busiest and largest apps and the slowdown check. Written in English for
// the model; only the date and the figures follow the user's locale.

#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Records/Snapshot.h"
#include "Core/Slowdown/SlowdownCause.h"

namespace ombrelith::core {

class LocalCalendar;

struct AskContext {
  AskContext() = delete;

  // Apps named at most on each app line.
  static constexpr int appsListed = 6;

  // Lines joined by single line feeds, none after the last. Without a
  // snapshot only the time and a line saying there are no figures yet. The
  // causes come worst first; at most four are named. The time is read in the
  // calendar's zone.
  static std::string describe(const std::optional<Snapshot>& snapshot, const std::vector<SlowdownCause>& causes,
                              Date now, const LocalCalendar& calendar);
};

}  // namespace ombrelith::core
