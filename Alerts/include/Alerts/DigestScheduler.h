#pragma once

// Sends the daily digest and the weekly summary when due. Each check marks
// its day (week) as sent in the preferences before it starts gathering the
// figures, in one step with the due test: a second check that runs while an
// earlier send of the same day is still reading the history finds the day
// taken and sends nothing. A send that then fails is not retried that day;
// the stored dates keep their meaning, the time of the send.
//
// Preferences: "dailyDigest" (off unless true), "weeklyDigest" (on unless
// false), "weeklyDigestDay" (a day's case name, Monday otherwise), and the
// dates "lastDigestSent", "lastWeeklyDigestSent" and "weeklyDigestDayChanged"
// as seconds since 2001-01-01.

#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Alerts/Digest.h"
#include "Core/Foundation/Clock.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/Alert.h"
#include "Core/Records/HistorySeries.h"
#include "Core/Records/Stores.h"
#include "Core/Reports/WeeklyReport.h"
#include "Core/Rules/AlertState.h"

namespace ombrelith::core {
class Preferences;
}

namespace ombrelith::alerts {

class DigestScheduler {
 public:
  struct DailyFigures {
    std::vector<core::AppTotal> cpu, memory, network;  // top apps of the last 24 hours
    std::vector<core::Alert> alerts;                   // fired in the last day
  };
  using ReadDaily = std::function<DailyFigures(core::Date now)>;
  // The report of the week ending at a moment; nothing when it cannot be read.
  using ReadWeekly = std::function<std::optional<core::WeeklyReport>(core::Date weekEnd)>;
  using Post =
      std::function<std::expected<void, core::DeliveryError>(const std::string& title, const std::string& body)>;

  // Without a calendar the system's current one is read at each check.
  DigestScheduler(core::Preferences& preferences, const core::WallClock& clock, ReadDaily readDaily,
                  ReadWeekly readWeekly, Post post, std::optional<core::LocalCalendar> calendar = std::nullopt);

  // Each true when this check took the day (week) and went on to send.
  bool checkDaily();
  bool checkWeekly();

  // The top three apps by CPU, memory and incoming network of the last 24
  // hours, and of the newest 50 logged alerts those of the last day. A
  // failed read leaves its list empty (and is logged).
  static DailyFigures readDaily(core::HistoryStore& history, core::AlertStateStore& alerts, core::Date now);

 private:
  core::LocalCalendar calendar() const;

  core::Preferences& preferences_;
  const core::WallClock& clock_;
  ReadDaily readDaily_;
  ReadWeekly readWeekly_;
  Post post_;
  std::optional<core::LocalCalendar> calendar_;
  std::mutex marking_;  // the due test and the mark are one step
};

}  // namespace ombrelith::alerts
