/*
 * Joins a snapshot source, a history store and an alert monitor into a running pipeline. One
 * worker handles each snapshot, a second runs the periodic system checks, and a third passes the
 * monitor's alerts on. The workers reach the store, the monitor and the settings through callbacks
 * holding plain pointers, so they must start last and stop first. Settings are shared between
 * threads behind a mutex.
 */
#include "App/SamplingPipeline.h"

#include <fmt/ranges.h>

#include "App/AlertInputBuilders.h"
#include "Core/Foundation/Log.h"
#include "Projects/ProcessContext.h"

namespace ombrelith::app {

SamplingPipeline::SamplingPipeline(Parts parts, Extensions extensions)
    : source_(std::move(parts.source)),
      store_(std::move(parts.store)),
      isSimulated_(parts.isSimulated),
      calendar_(std::move(extensions.calendar)),
      settings_(parts.settings) {
  monitor_ = std::make_unique<alerts::AlertMonitor>(std::move(parts.deliverer), store_, parts.settings);
  std::function<void(core::Alert)> forward = std::move(extensions.forward);
  // AlertForwarding calls this without a test, and calling an empty std::function throws.
  if (!forward) forward = [](core::Alert) {};
  // Made before the two workers, so the alert stream is already open when they begin to evaluate.
  forwarding_ = std::make_unique<AlertForwarding>(*monitor_, std::move(forward));
  auto steps = loopSteps();
  // The extension sees the default steps and may add to them or replace them. The same holds for
  // the checks below, so unset() is asked only afterwards.
  if (extensions.loop) extensions.loop(steps);
  auto sources = checkSources();
  if (extensions.checks) extensions.checks(sources);
  unsetCheckSources_ = sources.unset();
  if (!unsetCheckSources_.empty())
    core::logger("app", "model")->error("The system checks run without: {}", fmt::join(unsetCheckSources_, ", "));
  // Construction starts the thread, so all that its steps use must be set by now.
  loop_ = std::make_unique<SnapshotLoopTask>(*source_, std::move(steps));
  checks_ = std::make_unique<SystemChecksTask>(std::move(sources), std::move(extensions.timing));
}

SamplingPipeline::~SamplingPipeline() {
  // The order matters: both workers call into the monitor, so they end before it does. The
  // forwarding goes last, as its thread reads until the monitor's alert stream ends.
  loop_.reset();
  checks_.reset();
  monitor_.reset();
  forwarding_.reset();
}

void SamplingPipeline::cancel() {
  // Stops both workers but keeps the monitor and forwarding, so evaluateSystemRules can still be
  // called afterwards.
  loop_.reset();
  checks_.reset();
}

void SamplingPipeline::flushStore() { (void)store_->flush(); }

void SamplingPipeline::setAlertSettings(const core::AlertSettings& settings) {
  {
    // Held only for the copy; the monitor is told outside the lock.
    std::lock_guard lock(settingsMutex_);
    settings_ = settings;
  }
  monitor_->setSettings(settings);
}

void SamplingPipeline::evaluateSystemRules(const alerts::SystemAlertInputs& inputs, core::Date now) {
  monitor_->evaluateSystemRules(inputs, now);
}

core::AlertSettings SamplingPipeline::alertSettings() const {
  std::lock_guard lock(settingsMutex_);
  return settings_;
}

core::LocalCalendar SamplingPipeline::calendar() const {
  return calendar_ ? *calendar_ : core::LocalCalendar::current();
}

SnapshotLoopSteps SamplingPipeline::loopSteps() {
  SnapshotLoopSteps steps;
  // Plain pointers, valid because the destructor ends the workers before the monitor and store go.
  auto* store = store_.get();
  auto* monitor = monitor_.get();
  steps.record = [store](const core::Snapshot& snapshot) { return store->record(snapshot); };
  steps.evaluate = [monitor](const core::Snapshot& snapshot, const std::optional<std::string>& frontmost) {
    monitor->evaluate(snapshot, frontmost);
  };
  steps.alertSettings = [this] { return alertSettings(); };
  steps.evaluateSystemRules = [monitor](const alerts::SystemAlertInputs& inputs, core::Date now) {
    monitor->evaluateSystemRules(inputs, now);
  };
  const bool simulated = isSimulated_;
  steps.runawayReports = [simulated](const std::vector<core::RunawayWatch::Finding>& findings,
                                     const core::Snapshot& snapshot) {
    return AlertInputBuilders::runawayReports(findings, snapshot, simulated, [](std::int32_t pid) {
      auto context = projects::ProcessContext::of(pid);
      return AlertInputBuilders::ProcessOwner{context.project, context.agent};
    });
  };
  return steps;
}

SystemCheckSources SamplingPipeline::checkSources() {
  SystemCheckSources sources;
  auto* store = store_.get();
  auto* monitor = monitor_.get();
  sources.isSimulated = isSimulated_;
  sources.alertSettings = [this] { return alertSettings(); };
  sources.usualPeakMemory = [this, store](core::Date now) {
    return AlertInputBuilders::usualPeakMemory(*store, now, calendar());
  };
  sources.setUsualPeakMemory = [monitor](std::map<std::string, double> peaks) {
    monitor->setUsualPeakMemory(std::move(peaks));
  };
  sources.saveBatteries = [store](const std::vector<core::PeripheralBattery>& batteries, core::Date at) {
    (void)store->saveDeviceBatteries(batteries, at);
  };
  sources.dailyDiskFree = [store] {
    // A failed read counts as no days, so the forecast gets an empty list instead of an error.
    return store->dailyValues(core::Metric::diskFree, 30).value_or(std::vector<core::DayValue>{});
  };
  sources.awakeOvernight = [this, store](core::Date now) {
    return AlertInputBuilders::awakeOvernight(*store, *store, now, calendar());
  };
  sources.evaluateSystemRules = [monitor](const alerts::SystemAlertInputs& inputs, core::Date now) {
    monitor->evaluateSystemRules(inputs, now);
  };
  return sources;
}

}  // namespace ombrelith::app
