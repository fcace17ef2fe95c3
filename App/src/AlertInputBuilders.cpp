/*
 * Turns stored history, crash reports, power events, preferences and watch findings into the
 * inputs that alert rules judge. The functions keep no state here: the caller passes in the
 * stores, the calendar and the current time. A source that can't be read usually gives an empty or
 * missing answer, but for the amount recorded today and the data used it counts as zero. The check
 * of startup items also writes, because it saves what it has seen to the preferences.
 */
#include "App/AlertInputBuilders.h"

#include <algorithm>
#include <unordered_map>

#include "Core/Devices/SleepTimeline.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Rules/AlertContext.h"
#include "Startup/StartupWatch.h"

namespace ombrelith::app {

namespace {

core::Date inputBuildersShift(core::Date date, double seconds) {
  return core::dateFromReference(core::referenceSeconds(date) + seconds);
}

}  // namespace

std::map<std::string, double> AlertInputBuilders::usualPeakMemory(core::DailyHistoryStore& store, core::Date now,
                                                                  const core::LocalCalendar& calendar) {
  const core::Date since = inputBuildersShift(now, -peakMemoryLookBack);
  std::map<std::string, double> peaks;
  auto top = store.topApps(core::Metric::memory, since, now, peakMemoryApps);
  if (!top) return peaks;
  for (const auto& app : *top) {
    auto series = store.series(core::Metric::memory, app.id(), since, now);
    // An app whose series can't be read, or that has no usual peak, is left out of the map, so a
    // missing id means "not known", not zero.
    if (!series) continue;
    if (auto usual = core::MemoryPeaks::usual(*series, calendar)) peaks[app.id()] = *usual;
  }
  return peaks;
}

alerts::CrashCounts AlertInputBuilders::crashCounts(const std::vector<core::CrashReport>& reports,
                                                    const AppLookup& installedVersion, const AppLookup& desktopFile) {
  alerts::CrashCounts counts;
  for (const auto& report : reports) {
    if (!report.isAppCrash()) continue;
    const std::string& bundleID = *report.bundleID;
    if (!report.isCurrent(installedVersion ? installedVersion(bundleID) : std::nullopt)) continue;
    core::AppIdentity app{bundleID, report.appName, bundleID, "other", core::AppIdentity::Kind::app};
    if (desktopFile) app.iconKey = desktopFile(bundleID).value_or("other");
    // Counts by equal identity in order of first appearance: current crashes of A, B and A again
    // give A 2, B 1.
    auto same = std::find_if(counts.begin(), counts.end(), [&](const auto& entry) { return entry.first == app; });
    if (same == counts.end()) {
      counts.emplace_back(std::move(app), 1);
    } else {
      ++same->second;
    }
  }
  return counts;
}

std::optional<bool> AlertInputBuilders::awakeOvernight(core::DailyHistoryStore& history, core::PowerEventStore& power,
                                                       core::Date now, const core::LocalCalendar& calendar) {
  const int hour = calendar.parts(now).hour;
  // Both end hours count as morning; at any other hour there is no answer, which differs from
  // false.
  if (hour < morningFirstHour || hour > morningLastHour) return std::nullopt;
  const core::Date day = calendar.startOfDay(now);
  auto night = history.series(core::Metric::cpu, std::nullopt, inputBuildersShift(day, nightActivityFrom),
                              inputBuildersShift(day, nightActivityTo));
  if (!night || night->size() < nightActivityPoints) return std::nullopt;
  auto events = power.powerEvents(powerEventDays);
  // Without the events there is no telling whether the machine slept.
  if (!events) return std::nullopt;
  double asleep = 0;
  for (const auto& interval : core::SleepTimeline::asleep(*events, day, inputBuildersShift(day, nightEnd), now)) {
    asleep += interval.seconds();
  }
  // Time asleep is summed between midnight and nightEnd. A sum of exactly enoughSleep already
  // counts as a night's sleep and gives false.
  return asleep < enoughSleep;
}

bool AlertInputBuilders::recordedEnoughToday(std::size_t points, core::Date startOfDay, core::Date now) {
  const double sinceStart = core::referenceSeconds(now) - core::referenceSeconds(startOfDay);
  // Points are turned into seconds by the bucket width in force at this time of day: 10 points
  // stand for 600 seconds up to and including minuteBucketsUntil, and for 9000 after it.
  const double bucket = sinceStart <= minuteBucketsUntil ? 60.0 : 900.0;
  return bucket * static_cast<double>(points) >= leastRecordedToday;
}

bool AlertInputBuilders::recordedEnoughToday(core::DailyHistoryStore& store, core::Date now,
                                             const core::LocalCalendar& calendar) {
  const core::Date start = calendar.startOfDay(now);
  auto today = store.series(core::Metric::cpu, std::nullopt, start, now);
  return recordedEnoughToday(today ? today->size() : 0, start, now);
}

std::optional<core::DataBudgetStatus> AlertInputBuilders::dataBudgetStatus(
    const std::optional<core::DataBudget>& budget, core::DailyHistoryStore& store, core::Date now,
    const core::LocalCalendar& calendar) {
  if (!budget) return std::nullopt;
  core::DataBudgetStatus status;
  status.budget = *budget;
  status.period = budget->period(now, calendar);
  // Received and sent bytes count together from the start of the budget's period; a total that
  // can't be read shows as nothing used.
  status.used = store.total({core::Metric::netIn, core::Metric::netOut}, status.period.start, now).value_or(0.0);
  status.now = now;
  return status;
}

std::vector<core::StartupAddition> AlertInputBuilders::startupAdditions(
    const std::expected<std::vector<startup::StartupItem>, std::string>& listing, core::Preferences& defaults) {
  // Returning before the store step leaves the known keys as they were, so a failed listing
  // doesn't make the next good one look new.
  if (!listing) return {};
  auto [fresh, keys] = startup::StartupWatch::check(*listing, startup::StartupWatch::known(defaults));
  // Saved before the additions are returned, so the next check compares with these keys.
  startup::StartupWatch::store(defaults, keys);
  return startup::StartupWatch::additions(fresh);
}

std::vector<alerts::SoftwareAttention> AlertInputBuilders::urgentSoftware(
    const std::vector<std::pair<core::InstalledSoftware, core::SoftwareConcern>>& needingAttention) {
  std::vector<alerts::SoftwareAttention> urgent;
  for (const auto& [item, concern] : needingAttention) {
    if (!concern.isUrgent() || item.origin == core::InstalledSoftware::Origin::appUpdater) continue;
    urgent.push_back({item, concern});
  }
  return urgent;
}

std::vector<core::RunawayReport> AlertInputBuilders::runawayReports(
    const std::vector<core::RunawayWatch::Finding>& findings, const core::Snapshot& snapshot, bool isSimulated,
    const OwnerLookup& owner) {
  std::unordered_map<std::string, const core::AppIdentity*> apps;
  // The map points into the snapshot instead of copying identities, which holds because it doesn't
  // outlive this call. If an id occurs twice, the first aggregate wins.
  for (const auto& aggregate : snapshot.apps) apps.try_emplace(aggregate.app.id, &aggregate.app);
  std::vector<core::RunawayReport> reports;
  reports.reserve(findings.size());
  for (const auto& finding : findings) {
    // Starts as the system identity, which stays when the finding's app isn't in the snapshot.
    core::RunawayReport report{finding, core::AppIdentity::system(), std::nullopt, std::nullopt};
    if (auto it = apps.find(finding.app); it != apps.end()) report.app = *it->second;
    // A simulated finding's pid is never looked up, so project and agent stay empty.
    if (!isSimulated && owner) {
      auto found = owner(finding.pid);
      report.project = std::move(found.project);
      report.agent = std::move(found.agent);
    }
    reports.push_back(std::move(report));
  }
  return reports;
}

}  // namespace ombrelith::app
