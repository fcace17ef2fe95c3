#pragma once

// The app's side of the two summary notifications: when to ask the digest
// scheduler (at start, at every pass of the system checks, and when the
// screens wake) and what it reads from. Each check asks for the daily digest
// (due from 07:00, once a day) and then the weekly summary (09:00 on the
// chosen day, 18:00 on Sunday evening); the scheduler takes the day or week
// before it reads, so checks that overlap never send twice. In the
// demonstration mode nothing is sent and nothing is marked.

#include <functional>
#include <memory>
#include <optional>

#include "Alerts/DigestScheduler.h"
#include "Core/Foundation/Clock.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Records/Stores.h"
#include "Core/Rules/AlertState.h"

namespace ombrelith::recorders {

class DigestChecks {
 public:
  struct Sources {
    std::function<bool()> isSimulated;                               // the demonstration mode is on
    std::function<std::shared_ptr<core::HistoryStore>()> history;    // the hub's history
    std::function<std::shared_ptr<core::AlertStateStore>()> alerts;  // the hub's alert log
    alerts::DigestScheduler::ReadWeekly readWeekly;
    alerts::DigestScheduler::Post post;
  };

  DigestChecks(core::Preferences& preferences, const core::WallClock& clock, Sources sources,
               std::optional<core::LocalCalendar> calendar = std::nullopt);

  struct Sent {
    bool daily = false;
    bool weekly = false;
    friend bool operator==(const Sent&, const Sent&) = default;
  };
  // Daily first, then weekly. Safe from several threads at once.
  Sent check();

 private:
  Sources sources_;
  alerts::DigestScheduler scheduler_;
};

}  // namespace ombrelith::recorders
