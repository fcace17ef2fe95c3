/*
 * Holds the chosen period and the latest report, and builds reports from live readings and stored
 * history. build first takes what it needs from the services, then hands copies to the runner for
 * gathering and advising, and publishes the result through setReport. setDays only stores the
 * period and signals it; it starts no build.
 */
#include "UI/Shared/NextMac/NextMacModel.h"

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/Snapshot.h"
#include "Foundation/CardParts.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

NextMacModel::NextMacModel() : machineNames_(fallbackMachineNames), host_(HostFacts::live()) {}

NextMacModel::~NextMacModel() = default;

void NextMacModel::setDays(std::int64_t days) {
  days = std::max<std::int64_t>(0, days);
  if (days == days_) return;
  days_ = days;
  emit daysChanged();
}

void NextMacModel::setReport(std::optional<NextMacReport> report) {
  report_ = std::move(report);
  emit reportChanged();
}

void NextMacModel::build(PageServices& services) { build(services, core::ReferenceClock::now()); }

void NextMacModel::build(PageServices& services, core::Date now) {
  const auto days = days_;
  const auto& metrics = services.metrics();
  const auto live = NextMacLive::read(metrics.snapshot().get(), metrics.hardware().hasBattery, host_);
  const auto names = machineNames_ ? machineNames_() : fallbackMachineNames();
  // A count rather than a flag, because builds can overlap. It goes down as soon as a result
  // arrives, before the period check, so a dropped build is counted off too.
  ++building_;
  emit buildingChanged();
  loadOffInterfaceThread(
      services.runner(), this,
      [live, store = services.history(), days, now] {
        // Works on captured values alone, and the captured store pointer keeps the history alive
        // until the reading is done.
        const auto inputs = NextMacGathering::inputs(live, store.get(), days, now);
        return std::make_pair(inputs, core::UpgradeAdvisor::advise(inputs, core::LocalCalendar::current()));
      },
      [this, days, now, names](std::pair<core::UpgradeInputs, core::UpgradeAdvice> built) {
        --building_;
        emit buildingChanged();
        // A build for a period the user has since left is dropped.
        if (days != days_) return;
        NextMacReport report;
        report.advice = std::move(built.second);
        report.days = days;
        report.end = now;
        // Days are a fixed 86,400 seconds, so 7 days start 604,800 seconds before now, whatever
        // the clock changes in between. With 0 days start equals end.
        report.start = now - std::chrono::duration_cast<core::Date::duration>(std::chrono::seconds(days * 86'400));
        report.macName = names.marketingName;
        report.chip = names.chipName;
        report.installedMemory = built.first.installedMemory;
        report.diskCapacity = built.first.diskCapacity;
        report.cores = built.first.performanceCores;
        setReport(std::move(report));
      });
}

}  // namespace ombrelith::ui
