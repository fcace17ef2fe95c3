/*
 * Collects the facts a checkup judges into one record and hands it to a callback. It starts with
 * what the live snapshot holds, then asks several models and starts one blocking read, which the
 * runner executes over the history store and the device sources. The answers meet in a shared
 * record with a count of the parts still due; the last arrival adds the notification permission
 * and calls the callback. The blocking read fills a record of its own, which is carried over in
 * the thread of the page services.
 */
#include "UI/Shared/Checkup/CheckupGathering.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <numeric>

#include "Core/Analyses/AppLaunchTimes.h"
#include "Core/Devices/BatteryForecast.h"
#include "Core/Devices/CrashReport.h"
#include "Core/Devices/PowerEventStore.h"
#include "Core/Devices/SleepBlockers.h"
#include "Core/Devices/SleepDrain.h"
#include "Core/Devices/SleepTimeline.h"
#include "Core/Devices/SoftwareUpdates.h"
#include "Core/Devices/TimeMachineStatus.h"
#include "Core/Records/BatteryHistory.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Records/Stores.h"
#include "Core/Reports/Trends.h"
#include "Core/Rules/Checkup.h"
#include "Core/Rules/DriveHealthVerdict.h"
#include "Core/Slowdown/HangTrend.h"
#include "Platform/SystemFacts.h"
#include "Storage/StorageRecords.h"
#include "UI/Shared/Checkup/CheckupServices.h"
#include "UI/Shared/Checkup/UnusedAppsModel.h"
#include "UI/Shared/Checkup/UnusualModel.h"
#include "UI/Shared/History/BuildsModel.h"
#include "UI/Shared/History/UpdatesModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shared/Projects/ProjectsModel.h"
#include "UI/Shared/Security/OutdatedSoftwareModel.h"
#include "UI/Shared/Security/SecurityModel.h"
#include "UI/Shared/Startup/StartupModel.h"
#include "UI/Shared/Storage/Reclaimable.h"

namespace ombrelith::ui {

namespace {

using core::Date;
using GatheringSeconds = core::ReferenceClock::duration;

Date gatheringBack(Date now, double seconds) { return now - GatheringSeconds(seconds); }

template <class T>
T storeValueOr(std::expected<T, core::StoreError> answer, T fallback = {}) {
  // A failed read becomes the fallback, empty by default, so callers can't tell it from a store
  // without data.
  return answer ? std::move(*answer) : std::move(fallback);
}

void gatherSnapshotFields(const core::Snapshot& snapshot, core::CheckupInputs& inputs) {
  if (const auto boot = snapshot.system.disk.bootVolume()) {
    inputs.diskFreeBytes = boot->freeBytes;
    inputs.diskTotalBytes = boot->totalBytes;
  }
  inputs.swapBytes = snapshot.system.memory.swapUsedBytes;
  // Memory is compared among non-system apps only, and on a tie the first one stays. With no such
  // app the name is left alone.
  const core::AppAggregate* biggest = nullptr;
  for (const auto& app : snapshot.apps) {
    if (app.app.kind == core::AppIdentity::Kind::system) continue;
    if (!biggest || app.memoryBytes > biggest->memoryBytes) biggest = &app;
  }
  if (biggest) inputs.biggestMemoryApp = biggest->app.name;
  if (snapshot.system.sensors)
    for (const auto& accessory : snapshot.system.sensors->peripherals)
      if (accessory.percent <= CheckupGathering::lowAccessoryPercent) inputs.lowAccessories.push_back(accessory);
}

// A recent sleep that used much battery, on a machine with one.
void gatherHeavySleep(core::PowerEventStore& power, core::DailyHistoryStore& daily, Date now,
                      core::CheckupInputs& inputs) {
  // Of the spans found in the power events and two days of battery levels, only the first two are
  // considered. The first of them that ended recently enough and drained heavily is kept; if
  // neither did, heavySleep is left alone.
  const auto events = storeValueOr(power.powerEvents(2));
  const auto levels =
      storeValueOr(daily.series(core::Metric::batteryLevel, std::nullopt, gatheringBack(now, 2 * 86'400.0), now));
  auto sleeps = core::SleepDrain::spans(events, levels, 1800);
  if (sleeps.size() > 2) sleeps.resize(2);
  for (const auto& sleep : sleeps)
    if (sleep.end >= gatheringBack(now, CheckupGathering::heavySleepEndedWithin) && sleep.isHeavyDrain()) {
      inputs.heavySleep = sleep;
      return;
    }
}

// Whether the machine stayed awake through last night, decided only in the
// morning and only when the app was recording through the night.
void gatherNight(core::PowerEventStore& power, core::DailyHistoryStore* daily, Date now,
                 const core::LocalCalendar& calendar, core::CheckupInputs& inputs) {
  const int hour = calendar.parts(now).hour;
  // Hours 6 to 11 count as morning, so 11:59 still decides and 12:00 does not. Outside them
  // awakeLastNight is left untouched.
  if (hour < 6 || hour > 11) return;
  const auto events = storeValueOr(power.powerEvents(2));
  const Date midnight = calendar.startOfDay(now);
  const auto asleep = core::SleepTimeline::asleep(events, midnight, midnight + GatheringSeconds(21'600), now);
  if (!daily) return;
  // CPU points between 01:00 and 05:00 show that the app was recording. With fewer than eight, a
  // night without sleep events could just mean that nothing was running to note them.
  const auto points = storeValueOr(daily->series(core::Metric::cpu, std::nullopt, midnight + GatheringSeconds(3600),
                                                 midnight + GatheringSeconds(18'000)));
  if (points.size() < 8) return;
  const double seconds = std::accumulate(asleep.begin(), asleep.end(), 0.0,
                                         [](double sum, const auto& interval) { return sum + interval.seconds(); });
  // Less than an hour of sleep in all between midnight and 06:00 counts as awake: naps of 20 and
  // 30 minutes add up to 3,000 seconds and give true, one sleep of two hours gives false.
  inputs.awakeLastNight = seconds < 3600;
}

}  // namespace

std::optional<core::Date> bootTime() { return platform::bootTime(); }

// Takes from the services what the blocking read needs, so that the read doesn't have to ask the
// models. The boot time is read now, the login time only when its function is called. The
// preferences are held by pointer and must outlive the read.
CheckupGathering::Readers CheckupGathering::readers(const CheckupPageServices& services) {
  const auto& page = services.page;
  const auto& sources = page.sources();
  StartupReport::Inputs startup;
  startup.isSimulated = page.metrics().isSimulated();
  startup.bootTime = bootTime();
  startup.loginTime = [] { return platform::loginTime(); };
  startup.isLaunchAtLoginEnabled = services.isLaunchAtLoginEnabled.get();
  startup.history = std::dynamic_pointer_cast<core::DailyHistoryStore>(page.history());
  startup.preferences = &services.preferences;
  return {
      page.history(),          sources.sleepBlockers, sources.crashReports,      sources.installedVersions,
      sources.softwareUpdates, sources.driveHealth,   services.storageScanner(), page.metrics().hardware().hasBattery,
      std::move(startup)};
}

// Blocks while it queries the sources one after another, on whatever thread the caller chose. The
// one history object may offer several store interfaces; each is found by a cast that gives null
// when it is not offered, and the parts that need it are then skipped.
void CheckupGathering::read(const Readers& readers, Date now, const core::LocalCalendar& calendar,
                            core::CheckupInputs& inputs) {
  auto* history = readers.history.get();
  auto* daily = dynamic_cast<core::DailyHistoryStore*>(history);
  auto* power = dynamic_cast<core::PowerEventStore*>(history);

  // Crashes of this week in the versions installed now (a crash of a
  // version since updated away is nothing left to act on), and hangs
  // getting worse over four weeks.
  if (readers.crashReports) {
    // One reading serves both questions: the crash week is cut from the longer hang window, so
    // crashWindow must not exceed hangWindow.
    const auto reports = readers.crashReports->reports(gatheringBack(now, hangWindow));
    std::vector<core::CrashReport> week;
    for (const auto& report : reports)
      if (report.at >= gatheringBack(now, crashWindow) && report.isAppCrash()) week.push_back(report);
    // The package databases are read only when a crash needs comparing.
    const auto lookup =
        readers.installedVersions ? CrashFilter::lazy(readers.installedVersions) : CrashFilter::VersionLookup{};
    for (const auto& report : CrashFilter::forInstalledVersions(week, lookup)) ++inputs.crashesThisWeek[report.appName];
    inputs.worseHangs = core::HangTrend::worse(reports, now);
  }
  if (readers.hasBattery && power && daily) gatherHeavySleep(*power, *daily, now, inputs);
  // The days since the last backup are rounded down: 941,760 seconds are 10.9 days and give 10.
  // Reading lastBackup relies on hasStopped being true only when there is one.
  if (readers.storage)
    if (const auto status = readers.storage->timeMachine(); status && status->hasStopped(now, backupStoppedDays))
      inputs.timeMachineStopped = core::CheckupInputs::BackupsStopped{
          static_cast<std::int64_t>((now - *status->lastBackup).count() / 86'400), *status->lastBackup};
  if (auto* launches = dynamic_cast<core::AppLaunchStore*>(history)) {
    const auto recorded = storeValueOr(launches->launches(gatheringBack(now, launchWindow), now));
    for (auto& app : core::AppLaunchTimes::byApp(recorded, now))
      if (app.isSlower()) inputs.slowerLaunches.push_back(std::move(app));
  }
  if (readers.softwareUpdates) inputs.pendingUpdates = readers.softwareUpdates->pendingUpdates();
  if (readers.driveHealth) inputs.drives = readers.driveHealth->health();

  // Memory that grew: the last week's apps against the three weeks before.
  if (daily) {
    auto recent = storeValueOr(daily->topApps(core::Metric::memory, gatheringBack(now, recentWeek), now, 20));
    std::erase_if(recent, [](const core::AppTotal& t) { return t.app.kind != core::AppIdentity::Kind::app; });
    // The earlier window asks for 60 apps instead of 20, so one that is near the top now can still
    // be compared if it ranked lower then. The two windows meet at recentWeek without overlapping.
    const auto earlier = storeValueOr(
        daily->topApps(core::Metric::memory, gatheringBack(now, earlierWeeks), gatheringBack(now, recentWeek), 60));
    inputs.memoryGrowth = core::Trends::growing(recent, earlier, 1.5, 500'000'000);
  }
  // Battery drain: both windows need a rate.
  if (readers.hasBattery)
    if (auto* use = dynamic_cast<core::BatteryUseStore*>(history)) {
      const auto rate = [&](Date from, Date to) -> std::optional<double> {
        const auto answer = use->batteryUse(from, to, 10);
        if (!answer) return std::nullopt;
        return core::Trends::drainRate(*answer);
      };
      const auto recent = rate(gatheringBack(now, recentWeek), now);
      const auto earlier = rate(gatheringBack(now, earlierWeeks), gatheringBack(now, recentWeek));
      if (recent && earlier) inputs.drain = core::CheckupInputs::Drain{*recent, *earlier};
    }

  if (daily)
    inputs.diskDaysUntilFull =
        core::DiskForecast::daysUntilFull(storeValueOr(daily->dailyValues(core::Metric::diskFree, 30)));
  if (readers.hasBattery)
    if (auto* battery = dynamic_cast<core::BatteryHistoryStore*>(history)) {
      const auto days = storeValueOr(battery->batteryDays(365));
      // The search runs from the end and stops at the first day with a measured capacity: last
      // entries of 91, none, none give 91.
      for (auto day = days.rbegin(); day != days.rend(); ++day)
        if (day->maxCapacityPercent) {
          inputs.batteryHealthPercent = day->maxCapacityPercent;
          break;
        }
      inputs.batteryMonthsTo80 = core::BatteryHealthForecast::monthsUntil(80, days);
      // The forecast by cycles is a fallback for when the first one gives no answer.
      if (!inputs.batteryMonthsTo80)
        inputs.batteryMonthsTo80 = core::BatteryHealthForecast::monthsUntilByCycles(80, days);
    }
  if (history) {
    // Points count equally, whatever time each covers. An empty or failed series leaves the field
    // alone, which also avoids dividing by zero.
    if (const auto points = history->series(core::Metric::memoryPressure, std::nullopt, core::HistoryRange::h24);
        points && !points->empty()) {
      double sum = 0;
      for (const auto& point : *points) sum += point.average;
      inputs.memoryPressureDay = sum / static_cast<double>(points->size());
    }
    // The 24-hour range reaches into yesterday, hence the test against midnight. Each remaining
    // point with a maximum of 2 or more adds one, so the result is in minutes as long as the
    // series has one point per minute. A failed series gives 0.
    double throttled = 0;
    if (const auto points = history->series(core::Metric::thermalPressure, std::nullopt, core::HistoryRange::h24)) {
      const Date midnight = calendar.startOfDay(now);
      for (const auto& point : *points)
        if (point.at >= midnight && point.maximum >= 2) ++throttled;
    }
    inputs.throttledMinutesToday = throttled;
  }
  if (readers.sleepBlockers) inputs.sleepBlockers = readers.sleepBlockers->blockers();
  if (power) gatherNight(*power, daily, now, calendar, inputs);

  // The last start, while it is less than a week old.
  if (readers.startupReport.preferences)
    if (auto report = StartupReport::current(readers.startupReport, now);
        report && now - report->cost.loginAt < GatheringSeconds(lastStartupWithin)) {
      inputs.lastStartup = report->cost;
      for (const auto& app : report->apps) {
        if (inputs.lastStartupApps.size() == 3) break;
        inputs.lastStartupApps.push_back(app.app.name);
      }
    }
}

void CheckupGathering::gather(const CheckupPageServices& services, std::function<void(core::CheckupInputs)> done) {
  gather(services, Options{}, std::move(done));
}

void CheckupGathering::gather(const CheckupPageServices& services, Options options,
                              std::function<void(core::CheckupInputs)> done) {
  // The parts that answer later meet here; the last one hands the record on.
  struct Meeting {
    core::CheckupInputs inputs;
    // The count is a plain int, so arrivals must all happen on one thread. Each part must arrive
    // exactly once: without one of them done is not called, and an extra one calls it too early.
    int waiting = 0;
    std::function<void(core::CheckupInputs)> done;
    // Read while the page services live; they go with the models.
    QPointer<PageServices> alive;
    std::function<core::NotificationPermission()> permission;
    void arrive() {
      if (--waiting != 0) return;
      // The permission asked for at the start has been answered by now.
      if (alive) inputs.notificationsOff = permission() != core::NotificationPermission::allowed;
      done(std::move(inputs));
    }
  };
  const Date now = options.now();
  auto meeting = std::make_shared<Meeting>();
  meeting->done = std::move(done);
  meeting->alive = &services.page;
  meeting->permission = services.notificationPermission.get();
  auto& inputs = meeting->inputs;
  auto& metrics = services.page.metrics();
  if (const auto& snapshot = metrics.snapshot()) gatherSnapshotFields(*snapshot, inputs);

  services.refreshNotificationPermission();
  if (!metrics.isSimulated()) {
    const auto booted = options.bootTime ? options.bootTime() : bootTime();
    if (booted)
      inputs.missedAfterRestart =
          core::Checkup::missedAfterRestart(*booted, services.launchedAt, services.isLaunchAtLoginEnabled());
  }

  // Set before any part starts, because a part may answer at once, as the startup items do when
  // already loaded. The extra share is given back on the last line, so done can't run while parts
  // are still being started. A new part must raise this number.
  meeting->waiting = 12;  // the eleven below and this function's own share
  QPointer<PageServices> hub(&services.page);
  // The slow reads kept for a while by their models: the protections, the
  // installed software and the reclaimable space.
  services.security()->currentSettings(now, [meeting](core::SecuritySettings settings) {
    meeting->inputs.security = settings;
    meeting->arrive();
  });
  services.software().refresh(false, now, [meeting, hub, software = services.software.get(), now] {
    // The model goes with the page services, so it is asked only while they live; the arrival
    // counts either way.
    if (hub)
      for (auto& [item, concern] : software().needingAttention(now))
        meeting->inputs.software.push_back({std::move(item), concern});
    meeting->arrive();
  });
  auto* reclaimable = options.reclaimable;
  // A cache given in the options wins. Simulated data without one skips the measuring, so real
  // disk figures don't mix with simulated ones, and the part is taken off the count at once.
  if (!reclaimable && !metrics.isSimulated()) reclaimable = &ReclaimableCache::shared();
  if (reclaimable) {
    reclaimable->load(now, reclaimableMaxAge, [meeting](const Reclaimable& found) {
      meeting->inputs.oldMessagesBytes = found.messages;
      if (found.backups) meeting->inputs.oldBackups = core::CheckupInputs::Backups{found.backups->bytes,
                                                                                  found.backups->oldest};
      meeting->inputs.trashBytes = found.trash;
      // Always set once measured, 0 when nothing was found.
      meeting->inputs.reclaimableBytes = found.total();
      meeting->arrive();
    });
  } else {
    --meeting->waiting;
  }
  // Startup items: read once when the model has never read them; a list read
  // before answers as it stands.
  auto& startup = services.startup();
  const auto brokenItems = [meeting, hub, startupModel = services.startup.get()] {
    if (hub) meeting->inputs.brokenStartupItems = startupModel().summary().broken;
    meeting->arrive();
  };
  if (startup.hasLoaded()) {
    brokenItems();
  } else {
    // The connection must end after one signal, since a later change of the list would arrive a
    // second time. Its handle sits in a shared pointer because the slot needs it, though it exists
    // only once connect has returned. Connecting comes before load, so a signal sent during load
    // is not missed.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&startup, &StartupModel::listChanged, &startup, [connection, brokenItems] {
      QObject::disconnect(*connection);
      brokenItems();
    });
    startup.load();
  }
  auto& page = services.page;
  page.updates().refresh(page, now, [meeting, hub] {
    if (hub) meeting->inputs.heavierUpdates = hub->updates().notableImpacts();
    meeting->arrive();
  });
  page.builds().load(page.history(), now, page.runner(), [meeting, hub] {
    if (hub)
      for (const auto& project : hub->builds().projects())
        if (project.isSlower() && !project.project.empty()) meeting->inputs.slowerBuilds.push_back(project);
    meeting->arrive();
  });
  services.projects().refresh([meeting, hub, projects = services.projects.get()] {
    if (hub)
      for (const auto& server : projects().idleServers()) {
        ++meeting->inputs.idleServers;
        meeting->inputs.idleServersMemory += server.memoryBytes;
      }
    meeting->arrive();
  });
  UnusedAppsModel::find(page, services.preferences, services.launchedAt, now,
                        [meeting](std::vector<core::UnusedApp> apps) {
                          meeting->inputs.unusedApps = std::move(apps);
                          meeting->arrive();
                        });
  services.unusual.refresh(page, now, [meeting, hub, unusual = &services.unusual] {
    if (hub) meeting->inputs.unusual = unusual->found();
    meeting->arrive();
  });
  services.macReports(7, now, [meeting](std::vector<core::MacReport> reports) {
    meeting->inputs.flagged = std::move(reports);
    meeting->arrive();
  });
  // The readers are put together here, before the task starts, while the models can still be
  // asked. A boot time from the options replaces the machine's own.
  auto blocking = readers(services);
  if (options.bootTime) blocking.startupReport.bootTime = options.bootTime();
  page.runner()([meeting, hub, readers = std::move(blocking), now, calendar = options.calendar]() mutable {
    // A separate record is needed because the other parts may be writing to meeting->inputs while
    // the runner's thread is reading.
    auto read = std::make_shared<core::CheckupInputs>();
    CheckupGathering::read(readers, now, calendar, *read);
    if (!hub) return;
    QMetaObject::invokeMethod(
        hub.data(),
        [meeting, read] {
          // The fields are moved one by one, since assigning the whole record would wipe what
          // other parts have already written. A field newly set in read has to be added here, or
          // it is lost.
          auto& to = meeting->inputs;
          to.crashesThisWeek = std::move(read->crashesThisWeek);
          to.worseHangs = std::move(read->worseHangs);
          to.heavySleep = read->heavySleep;
          to.timeMachineStopped = read->timeMachineStopped;
          to.slowerLaunches = std::move(read->slowerLaunches);
          to.pendingUpdates = std::move(read->pendingUpdates);
          to.drives = std::move(read->drives);
          to.memoryGrowth = std::move(read->memoryGrowth);
          to.drain = read->drain;
          to.diskDaysUntilFull = read->diskDaysUntilFull;
          to.batteryHealthPercent = read->batteryHealthPercent;
          to.batteryMonthsTo80 = read->batteryMonthsTo80;
          to.memoryPressureDay = read->memoryPressureDay;
          to.throttledMinutesToday = read->throttledMinutesToday;
          to.sleepBlockers = std::move(read->sleepBlockers);
          to.awakeLastNight = read->awakeLastNight;
          to.lastStartup = read->lastStartup;
          to.lastStartupApps = std::move(read->lastStartupApps);
          meeting->arrive();
        },
        Qt::QueuedConnection);
  });
  // Gives back this function's own share. The blocking read answers through the event loop, so
  // done is normally called after gather has returned, even if the runner works inline.
  meeting->arrive();
}

}  // namespace ombrelith::ui
