/*
 * Stores how long an app took from the start of its process until launched() was called for it.
 */
#include "Recorders/LaunchRecorder.h"

#include <chrono>
#include <utility>

#include "Core/Analyses/AppLaunchTimes.h"

namespace ombrelith::recorders {

LaunchRecorder::LaunchRecorder(HistoryProvider history, Uptime uptime, const core::WallClock& clock)
    : history_(std::move(history)), uptime_(std::move(uptime)), clock_(clock) {}

LaunchRecorder::Uptime LaunchRecorder::machineUptime() {
  return [] { return std::chrono::duration<double>(core::ContinuousClock::now().time_since_epoch()).count(); };
}

bool LaunchRecorder::launched(const RunningApp& app) {
  // Read before anything else, so the work below does not lengthen the delay. A process started at
  // 100.0 s and reported at 102.5 s gives 2.5 s.
  const core::Date now = clock_.now();
  if (!app.launchDate || !app.bundleID || app.bundleID->empty()) return false;
  const double delay = core::referenceSeconds(now) - core::referenceSeconds(*app.launchDate);
  if (!core::AppLaunch::isWorthKeeping(delay, uptime_ ? uptime_() : 0)) return false;
  const auto history = history_ ? history_() : nullptr;
  auto* store = dynamic_cast<core::AppLaunchStore*>(history.get());
  if (store == nullptr) return false;
  const std::string name = app.name && !app.name->empty() ? *app.name : *app.bundleID;
  // True means the row was stored; a launch not worth keeping, a missing store and a failed write
  // all give false.
  return store->saveLaunch({*app.launchDate, *app.bundleID, name, delay}).has_value();
}

}  // namespace ombrelith::recorders
