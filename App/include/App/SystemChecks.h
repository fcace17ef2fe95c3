#pragma once

// The pipeline's third task: every ten minutes it looks at what a single
// snapshot cannot show (accessory batteries, the desk, where the free space
// is heading, crashes, new startup items, the data budget, urgent software,
// the night's sleep and what blocks it, hotspot data, the startup disk's
// space, apps far from their usual day), hands it all to the system rules as
// one batch and lets the digests go out when due. Once an hour a pass also
// renews the usual peak memory of each app.
//
// The first pass runs 20 seconds after the start, each further one 600
// seconds after the previous one ended; both waits count time asleep, so a
// pass that came due during a suspend runs soon after waking.
//
// Every fact comes through a slot the pipeline fills. The running app needs
// every one: the pipeline names any it left empty in the log, and the
// program's wiring tests fail on it. An empty slot gives the fact's empty
// value, so a test of the checks fills only what it looks at. Each slot
// handles its own failures (a failed read is an empty or absent fact), so a
// pass never fails.

#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "Alerts/SystemAlertRules.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/HistorySeries.h"
#include "Core/Records/PeripheralBatterySource.h"
#include "Core/Records/SnapshotSource.h"
#include "Core/Rules/AlertSettings.h"

namespace ombrelith::app {

struct SystemCheckSources {
  bool isSimulated = false;
  std::function<core::AlertSettings()> alertSettings;
  std::function<std::map<std::string, double>(core::Date now)> usualPeakMemory;
  std::function<void(std::map<std::string, double>)> setUsualPeakMemory;
  std::function<std::vector<core::PeripheralBattery>()> batteries;
  std::function<void(const std::vector<core::PeripheralBattery>&, core::Date)> saveBatteries;
  std::function<void(core::Date)> recordDeskSample;  // live only
  // The daily free space of the machine over the last 30 days (empty when unreadable).
  std::function<std::vector<core::DayValue>()> dailyDiskFree;
  // Crashes per app since a moment.
  std::function<alerts::CrashCounts(core::Date since)> crashCounts;
  std::function<std::vector<core::StartupAddition>()> startupAdditions;  // live only
  std::function<std::optional<core::DataBudgetStatus>(core::Date now)> dataBudget;
  // Refreshes the installed software, then picks the urgent items (live, with the rule on).
  std::function<std::vector<alerts::SoftwareAttention>(core::Date now)> urgentSoftware;
  std::function<core::SharedSnapshot()> latestSnapshot;
  // Whether Stay Awake was on at any moment of a span.
  std::function<bool(core::Date from, core::Date to, core::Date now)> stayAwakeWasOn;
  std::function<std::optional<bool>(core::Date now)> awakeOvernight;
  std::function<std::vector<std::string>()> sleepBlockers;  // the blocking apps' names
  std::function<std::vector<core::HotspotSession::Usage>()> hotspotUsage;
  std::function<std::vector<core::UnusualUsage>(core::Date now)> unusual;
  std::function<void(const alerts::SystemAlertInputs&, core::Date)> evaluateSystemRules;
  std::function<void()> checkDigests;

  // The slots left empty, by name.
  std::vector<std::string> unset() const;
};

class SystemChecks {
 public:
  static constexpr core::Duration firstWait = std::chrono::seconds(20);
  static constexpr core::Duration passEvery = std::chrono::seconds(600);
  static constexpr double peakMemoryEvery = 3'600;
  static constexpr double diskForecastEvery = 21'600;  // renewed when strictly older
  static constexpr double nightWindow = 21'600;

  // The clock a pass reads, and the wait between passes: false when it was
  // cut short by a stop. Tests drive both by hand.
  struct Timing {
    std::function<core::Date()> now;
    std::function<bool(core::Duration, std::stop_token)> wait;
    // The wall clock and waits on the continuous clock.
    static Timing live();
  };

  struct DiskForecastAt {
    core::Date at;
    std::optional<double> daysUntilFull;
  };

  SystemChecks(SystemCheckSources sources, Timing timing, std::optional<core::LocalCalendar> calendar = std::nullopt);

  // Waits 20 s, then runs passes 600 s apart until stopped.
  void run(std::stop_token stop);
  // One pass at the clock's present time; the batch it handed to the rules.
  alerts::SystemAlertInputs pass();

  const std::optional<core::Date>& lastPeakMemoryRefresh() const { return lastPeakMemoryRefresh_; }
  const std::optional<DiskForecastAt>& lastDiskForecast() const { return lastDiskForecast_; }

 private:
  core::LocalCalendar calendar() const;

  SystemCheckSources sources_;
  Timing timing_;
  std::optional<core::LocalCalendar> calendar_;
  std::optional<core::Date> lastPeakMemoryRefresh_;
  std::optional<DiskForecastAt> lastDiskForecast_;
};

// The checks on a thread of their own; destroying it stops them at the next
// wait (a pass under way is finished first).
class SystemChecksTask {
 public:
  SystemChecksTask(SystemCheckSources sources, SystemChecks::Timing timing = SystemChecks::Timing::live());
  ~SystemChecksTask();
  SystemChecksTask(const SystemChecksTask&) = delete;
  SystemChecksTask& operator=(const SystemChecksTask&) = delete;

 private:
  SystemChecks checks_;
  std::jthread thread_;
};

}  // namespace ombrelith::app
