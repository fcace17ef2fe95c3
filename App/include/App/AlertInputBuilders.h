#pragma once

// The small computations that turn history, settings and feature models into
// the facts of one batch for the system alert rules. Each takes the time from
// its caller and never fails: a failed read gives way to the default stated
// with it, silently.

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Alerts/SystemAlertRules.h"
#include "Core/Devices/CrashReport.h"
#include "Core/Devices/PowerEventStore.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Records/Snapshot.h"
#include "Core/Records/StartupAddition.h"
#include "Core/Records/StoreError.h"
#include "Core/Rules/DataBudget.h"
#include "Core/Slowdown/RunawayWatch.h"
#include "Startup/StartupItem.h"

namespace ombrelith::core {
class Preferences;
}

namespace ombrelith::app {

struct AlertInputBuilders {
  AlertInputBuilders() = delete;

  static constexpr double peakMemoryLookBack = 1'209'600;  // 14 days
  static constexpr int peakMemoryApps = 30;
  static constexpr int morningFirstHour = 6;
  static constexpr int morningLastHour = 11;
  static constexpr double nightActivityFrom = 3'600;  // 01:00
  static constexpr double nightActivityTo = 18'000;   // 05:00
  static constexpr std::size_t nightActivityPoints = 8;
  static constexpr std::int64_t powerEventDays = 2;
  static constexpr double nightEnd = 21'600;    // 06:00
  static constexpr double enoughSleep = 3'600;  // less than this asleep is awake overnight
  static constexpr double minuteBucketsUntil = 10'800;
  static constexpr double leastRecordedToday = 7'200;

  // Each app's usual daily peak of memory over the last 14 days, for the 30
  // apps highest in memory. A failed top-apps read gives an empty map; an
  // app whose series cannot be read, or has too few days, gets no entry.
  static std::map<std::string, double> usualPeakMemory(core::DailyHistoryStore& store, core::Date now,
                                                       const core::LocalCalendar& calendar);

  // Crashes per app of the version installed now (hangs and processes
  // without an app id are dropped), counted per whole identity in the order
  // first seen. The icon is the app's desktop file when one is found, else
  // "other".
  using AppLookup = std::function<std::optional<std::string>(const std::string& appID)>;
  static alerts::CrashCounts crashCounts(const std::vector<core::CrashReport>& reports,
                                         const AppLookup& installedVersion, const AppLookup& desktopFile);

  // Whether the machine stayed awake last night: judged only from 06:00 to
  // 11:59, only when the night holds at least 8 recorded CPU points between
  // 01:00 and 05:00, and true when it slept less than an hour between 00:00
  // and 06:00. Absent when not judged, and absent when the sleep and wake
  // events cannot be read: a night with no readable events is not a night
  // without sleep.
  static std::optional<bool> awakeOvernight(core::DailyHistoryStore& history, core::PowerEventStore& power,
                                            core::Date now, const core::LocalCalendar& calendar);

  // Whether today holds enough recorded time (two hours) for the
  // out-of-the-ordinary findings: the store answers minute points for the
  // first three hours of the day and quarter-hour points after.
  static bool recordedEnoughToday(std::size_t points, core::Date startOfDay, core::Date now);
  // The whole-machine CPU points of today, counted as above; a failed read
  // counts as none.
  static bool recordedEnoughToday(core::DailyHistoryStore& store, core::Date now, const core::LocalCalendar& calendar);

  // The saved budget's state now: the incoming and outgoing amounts of the
  // machine since the start of the period (0 when the read fails). Absent
  // without a saved budget.
  static std::optional<core::DataBudgetStatus> dataBudgetStatus(const std::optional<core::DataBudget>& budget,
                                                                core::DailyHistoryStore& store, core::Date now,
                                                                const core::LocalCalendar& calendar);

  // The startup items new since the last look. The first look records the
  // present keys and reports nothing; a failed listing reports nothing and
  // leaves the stored keys alone.
  static std::vector<core::StartupAddition> startupAdditions(
      const std::expected<std::vector<startup::StartupItem>, std::string>& listing, core::Preferences& defaults);

  // High or critical vulnerabilities and unsupported items, except apps that
  // carry their own updater, in the order given.
  static std::vector<alerts::SoftwareAttention> urgentSoftware(
      const std::vector<std::pair<core::InstalledSoftware, core::SoftwareConcern>>& needingAttention);

  // Who a process belongs to beyond its app: its project and coding agent.
  struct ProcessOwner {
    std::optional<std::string> project;
    std::optional<std::string> agent;
  };
  using OwnerLookup = std::function<ProcessOwner(std::int32_t pid)>;
  // One report per finding, in order, charged to the snapshot's app of that
  // id (the first when an id repeats) or to the system. In the
  // demonstration mode the processes are not real: no owner is looked up.
  static std::vector<core::RunawayReport> runawayReports(const std::vector<core::RunawayWatch::Finding>& findings,
                                                         const core::Snapshot& snapshot, bool isSimulated,
                                                         const OwnerLookup& owner);
};

}  // namespace ombrelith::app
