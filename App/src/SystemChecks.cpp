/*
 * Gathers facts that change slowly, such as batteries, disk space, crashes and sleep, and hands
 * them to the alert rules in one set of inputs. After a first wait, a background thread makes one
 * pass after another until it is asked to stop. Sources are optional callbacks, and a missing one
 * leaves its input at the default. Usual peak memory and the disk forecast cost more to work out,
 * so they are kept between passes and renewed at their own intervals.
 */
#include "App/SystemChecks.h"

#include "Core/Devices/BatteryForecast.h"
#include "Core/Foundation/Clock.h"
#include "Platform/ContinuousTimer.h"

namespace ombrelith::app {

namespace {

double systemChecksAge(core::Date since, core::Date now) {
  return core::referenceSeconds(now) - core::referenceSeconds(since);
}

}  // namespace

// The names of the callbacks left empty, for the log. A new slot needs its own line here or its
// absence goes unreported.
std::vector<std::string> SystemCheckSources::unset() const {
  std::vector<std::string> names;
  const auto note = [&names](const auto& slot, const char* name) {
    if (!slot) names.emplace_back(name);
  };
  note(alertSettings, "alertSettings");
  note(usualPeakMemory, "usualPeakMemory");
  note(setUsualPeakMemory, "setUsualPeakMemory");
  note(batteries, "batteries");
  note(saveBatteries, "saveBatteries");
  note(recordDeskSample, "recordDeskSample");
  note(dailyDiskFree, "dailyDiskFree");
  note(crashCounts, "crashCounts");
  note(startupAdditions, "startupAdditions");
  note(dataBudget, "dataBudget");
  note(urgentSoftware, "urgentSoftware");
  note(latestSnapshot, "latestSnapshot");
  note(stayAwakeWasOn, "stayAwakeWasOn");
  note(awakeOvernight, "awakeOvernight");
  note(sleepBlockers, "sleepBlockers");
  note(hotspotUsage, "hotspotUsage");
  note(unusual, "unusual");
  note(evaluateSystemRules, "evaluateSystemRules");
  note(checkDigests, "checkDigests");
  return names;
}

SystemChecks::Timing SystemChecks::Timing::live() {
  return {[] { return core::WallClock::system().now(); },
          [](core::Duration duration, std::stop_token stop) {
            // True only if the whole wait passed with no stop asked, including one that came as
            // the sleep ended.
            return platform::sleepContinuous(duration, stop) && !stop.stop_requested();
          }};
}

SystemChecks::SystemChecks(SystemCheckSources sources, Timing timing, std::optional<core::LocalCalendar> calendar)
    : sources_(std::move(sources)), timing_(std::move(timing)), calendar_(std::move(calendar)) {}

core::LocalCalendar SystemChecks::calendar() const { return calendar_ ? *calendar_ : core::LocalCalendar::current(); }

void SystemChecks::run(std::stop_token stop) {
  if (!timing_.wait(firstWait, stop) || stop.stop_requested()) return;
  // Both are forgotten so that the first pass of a run works them out afresh.
  lastPeakMemoryRefresh_.reset();
  lastDiskForecast_.reset();
  for (;;) {
    pass();
    if (!timing_.wait(passEvery, stop) || stop.stop_requested()) return;
  }
}

// Order counts in a pass: the forecast must be ready before it is read near the end, and the rules
// run only once the inputs are filled. The inputs are also returned, so a caller can look at them.
alerts::SystemAlertInputs SystemChecks::pass() {
  const auto& s = sources_;
  const core::Date now = timing_.now();
  const core::AlertSettings settings = s.alertSettings ? s.alertSettings() : core::AlertSettings{};

  // Marked first, so a renewal that fails is not tried again before the hour is up.
  if (!lastPeakMemoryRefresh_ || systemChecksAge(*lastPeakMemoryRefresh_, now) >= peakMemoryEvery) {
    lastPeakMemoryRefresh_ = now;
    auto peaks = s.usualPeakMemory ? s.usualPeakMemory(now) : std::map<std::string, double>{};
    // Without a source an empty map is set, which replaces the earlier peaks.
    if (s.setUsualPeakMemory) s.setUsualPeakMemory(std::move(peaks));
  }

  alerts::SystemAlertInputs inputs;
  if (s.batteries) inputs.devices = s.batteries();
  if (s.saveBatteries) s.saveBatteries(inputs.devices, now);
  // Skipped in simulation, like startup additions and urgent software, so made-up runs don't mix
  // with facts of the real machine.
  if (!s.isSimulated && s.recordDeskSample) s.recordDeskSample(now);

  if (!lastDiskForecast_ || systemChecksAge(lastDiskForecast_->at, now) > diskForecastEvery) {
    auto values = s.dailyDiskFree ? s.dailyDiskFree() : std::vector<core::DayValue>{};
    // Kept with its time even if there is no forecast, so an empty result also waits for the next
    // renewal.
    lastDiskForecast_ = DiskForecastAt{now, core::DiskForecast::daysUntilFull(values)};
  }

  const double crashWindow =
      std::chrono::duration<double>(settings.settings(core::AlertRule::appCrashing).window).count();
  // Crashes count from one rule window back: with a window of 24 hours, from 86400 seconds before
  // now.
  const core::Date crashesSince = core::dateFromReference(core::referenceSeconds(now) - crashWindow);
  if (!s.isSimulated && s.startupAdditions) inputs.startupAdditions = s.startupAdditions();
  if (s.dataBudget) inputs.dataBudget = s.dataBudget(now);
  std::vector<alerts::SoftwareAttention> urgent;
  // The rule's switch is tested first, so the source isn't asked while the rule is off.
  if (!s.isSimulated && settings.settings(core::AlertRule::vulnerableSoftware).isEnabled && s.urgentSoftware) {
    urgent = s.urgentSoftware(now);
  }

  const core::SharedSnapshot latest = s.latestSnapshot ? s.latestSnapshot() : nullptr;
  // Copied out, and empty when there is no snapshot yet or no boot volume; the disk name and free
  // bytes then stay unset.
  std::optional<core::VolumeStats> boot = latest ? latest->system.disk.bootVolume() : std::nullopt;
  if (boot) inputs.diskName = boot->name;
  if (s.crashCounts) inputs.crashes = s.crashCounts(crashesSince);

  const core::Date dayStart = calendar().startOfDay(now);
  const core::Date nightEnd = core::dateFromReference(core::referenceSeconds(dayStart) + nightWindow);
  // If the user's stay-awake was on during the night, a machine that didn't sleep is no finding,
  // so the history isn't asked.
  const bool keptAwake = s.stayAwakeWasOn && s.stayAwakeWasOn(dayStart, nightEnd, now);
  if (!keptAwake && s.awakeOvernight) inputs.awakeOvernight = s.awakeOvernight(now);
  if (s.sleepBlockers) inputs.awakeBecause = s.sleepBlockers();
  if (s.hotspotUsage) inputs.hotspotUsage = s.hotspotUsage();
  if (boot) inputs.diskFreeBytes = boot->freeBytes;
  if (s.unusual) inputs.unusual = s.unusual(now);

  // Always set here, as the first pass finds it empty and fills it above.
  inputs.diskDaysUntilFull = lastDiskForecast_->daysUntilFull;
  inputs.urgentSoftware = std::move(urgent);
  if (s.evaluateSystemRules) s.evaluateSystemRules(inputs, now);
  if (s.checkDigests) s.checkDigests();
  return inputs;
}

// The thread starts during construction and uses checks_, so checks_ must be declared before
// thread_. Destroying the task asks for a stop and waits for the thread.
SystemChecksTask::SystemChecksTask(SystemCheckSources sources, SystemChecks::Timing timing)
    : checks_(std::move(sources), std::move(timing)), thread_([this](std::stop_token stop) { checks_.run(stop); }) {}

SystemChecksTask::~SystemChecksTask() = default;

}  // namespace ombrelith::app
