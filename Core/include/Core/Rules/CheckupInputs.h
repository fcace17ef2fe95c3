#pragma once

// Everything the checkup rules read, gathered beforehand from live readings,
// recorded history and on-demand readers. Every field starts empty; the
// gatherer sets those it has readings for, and a rule whose figure is absent
// finds nothing.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Core/Analyses/AppLaunchTimes.h"
#include "Core/Developer/InstalledSoftware.h"
#include "Core/Developer/ProjectBuilds.h"
#include "Core/Developer/SoftwareConcern.h"
#include "Core/Devices/DriveHealth.h"
#include "Core/Devices/PendingUpdate.h"
#include "Core/Devices/SleepBlocker.h"
#include "Core/Devices/SleepSpan.h"
#include "Core/Foundation/Date.h"
#include "Core/Privacy/SecuritySettings.h"
#include "Core/Records/SystemSample.h"
#include "Core/Reports/Trends.h"
#include "Core/Reports/UpdateImpact.h"
#include "Core/Rules/Baselines.h"
#include "Core/Slowdown/HangTrend.h"
#include "Core/Slowdown/MacReport.h"
#include "Core/Slowdown/StartupCost.h"
#include "Core/Slowdown/UnusedApp.h"

namespace ombrelith::core {

struct CheckupInputs {
  struct Backups {
    std::uint64_t bytes = 0;
    Date oldest;
  };
  struct Software {
    InstalledSoftware item;
    SoftwareConcern concern;
  };
  struct BackupsStopped {
    std::int64_t days = 0;  // whole days since the last finished backup
    Date last;              // the last finished backup
  };
  struct Drain {
    double now = 0;     // percent of the battery per hour on battery, this week
    double before = 0;  // the same over the three weeks before
  };

  std::optional<std::uint64_t> diskFreeBytes;  // startup volume
  std::optional<std::uint64_t> diskTotalBytes;
  std::optional<double> diskDaysUntilFull;     // at the rate of the last 30 days
  std::optional<double> batteryHealthPercent;  // present full capacity against design
  std::optional<double> batteryMonthsTo80;     // at its rate over the last year
  std::vector<SleepBlocker> sleepBlockers;
  std::optional<bool> awakeLastNight;
  std::map<std::string, std::int64_t> crashesThisWeek;  // app name to crashes in 7 days
  std::int64_t brokenStartupItems = 0;
  std::optional<double> memoryPressureDay;  // today's average, percent
  std::optional<std::uint64_t> swapBytes;
  std::optional<std::string> biggestMemoryApp;    // name of the app using the most memory now
  std::vector<PeripheralBattery> lowAccessories;  // already chosen as low by the gatherer
  std::optional<double> throttledMinutesToday;
  std::int64_t idleServers = 0;
  std::uint64_t idleServersMemory = 0;
  bool notificationsOff = false;
  std::optional<std::uint64_t> oldMessagesBytes;  // attachments older than a year
  std::optional<Backups> oldBackups;              // device backups older than six months
  std::optional<std::uint64_t> trashBytes;
  std::vector<PendingUpdate> pendingUpdates;
  std::vector<Software> software;
  std::optional<SecuritySettings> security;
  std::optional<double> missedAfterRestart;  // seconds; see Checkup::missedAfterRestart
  std::vector<UnusedApp> unusedApps;
  std::vector<UnusualUsage> unusual;
  std::vector<UpdateImpact> heavierUpdates;
  std::vector<ProjectBuilds> slowerBuilds;
  std::vector<MacReport> flagged;  // reports of this week
  std::vector<HangTrend::Worse> worseHangs;
  std::optional<SleepSpan> heavySleep;
  std::vector<AppLaunchTimes> slowerLaunches;
  std::optional<BackupsStopped> timeMachineStopped;
  std::optional<std::uint64_t> reclaimableBytes;
  std::vector<DriveHealth> drives;
  std::vector<Trends::Growth> memoryGrowth;
  std::optional<Drain> drain;
  std::optional<StartupCost> lastStartup;
  std::vector<std::string> lastStartupApps;  // busiest after the last login
};

}  // namespace ombrelith::core
