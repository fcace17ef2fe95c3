/*
 * Keeps the demonstration's audio settings, usage history, alerts and termination requests in
 * memory, with no real device, database or process touched. Stored state is read and changed under
 * the owning object's mutex_, and callers get copies of it. History answers come from the
 * snapshots handed to record(), except the battery and agent figures, which are generated. Audio
 * settings are kept by app id, so calls that name a pid are first mapped to a catalog app.
 */
#include "Simulated/SimulatedServices.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "Simulated/SimulatedCatalog.h"
#include "Simulated/SimulatedNames.h"
#include "Simulated/SimulatedSnapshotSource.h"

namespace ombrelith::simulated {

namespace {

// The catalog app a demo pid belongs to: app i owns the pids from
// 400 + 100 × i upward, and the division truncates toward zero, so 301 to 499
// all name app 0.
const AppProfile* audioAppOfPID(std::int32_t pid) {
  // Without this test a pid near the lowest 32-bit value would overflow in the subtraction, and
  // 300 would give index -1. From 301 up the index is zero or more: pid 512 gives 112 / 100, so
  // app 1.
  if (pid < 301) return nullptr;
  const auto index = static_cast<std::size_t>((pid - SimulatedCatalog::firstPID) / SimulatedCatalog::pidStride);
  const auto& apps = SimulatedCatalog::apps();
  // A pid beyond the last app's block has no owner and gives null, which callers must check.
  return index < apps.size() ? &apps[index] : nullptr;
}

}  // namespace

// ---- Audio ------------------------------------------------------------------

SimulatedAudioSource::SimulatedAudioSource() {
  // Two apps start with a setting of their own, one routed to a device and one muted, so the first
  // clients() call can already show changed values.
  settings_[std::string(SimulatedNames::music.id)] = core::AudioAppSetting{0.8, false, std::string(airPodsUID)};
  settings_[std::string(SimulatedNames::streaming.id)] = core::AudioAppSetting{0.6, true, std::nullopt};
}

std::vector<core::AudioClient> SimulatedAudioSource::clients() {
  std::lock_guard lock(mutex_);
  std::vector<core::AudioClient> clients;
  // The list of playing pids is fixed, so a muted app stays in the answer; only its setting
  // changes.
  for (const std::int32_t pid : playingPIDs) {
    const AppProfile* profile = audioAppOfPID(pid);
    if (!profile) continue;
    const auto& id = profile->identity.id;
    const auto found = settings_.find(id);
    // settings_ holds no entry for an app at its defaults, so a missing key means untouched, not
    // an error.
    const core::AudioAppSetting setting = found == settings_.end() ? core::AudioAppSetting::untouched() : found->second;
    clients.push_back({pid, id, setting.volume, setting.isMuted, setting.outputDeviceUID, id, false});
  }
  return clients;
}

// Reads, changes and stores one app's setting under a single lock, so two concurrent setters
// cannot lose each other's change. The apply function runs with the lock held and must not call
// back into this object. An unknown pid changes nothing, and the setters still report success.
template <class Change>
void SimulatedAudioSource::change(std::int32_t pid, Change&& apply) {
  const AppProfile* profile = audioAppOfPID(pid);
  if (!profile) return;
  std::lock_guard lock(mutex_);
  const auto& id = profile->identity.id;
  const auto found = settings_.find(id);
  core::AudioAppSetting setting = found == settings_.end() ? core::AudioAppSetting::untouched() : found->second;
  apply(setting);
  // Dropping a setting that is back at its defaults keeps the rule clients() relies on: settings_
  // lists only apps that differ. Erasing a key that is absent does nothing.
  if (setting.isUntouched())
    settings_.erase(id);
  else
    settings_[id] = setting;
}

std::expected<void, core::AudioChangeFailure> SimulatedAudioSource::setVolume(double volume, std::int32_t pid) {
  // The volume is held to 0 through 1: 1.7 is stored as 1.0 and -0.2 as 0.0.
  const double clamped = volume >= 0 ? std::min(volume, 1.0) : 0.0;  // NaN fails the test and becomes 0
  change(pid, [&](core::AudioAppSetting& s) {
    s.volume = clamped;
    // Moving the volume also lifts the mute, even when the new volume is 0.
    s.isMuted = false;
  });
  return {};
}

std::expected<void, core::AudioChangeFailure> SimulatedAudioSource::setMuted(bool muted, std::int32_t pid) {
  // The volume is left alone, so unmuting brings back the earlier level: the streaming app seeded
  // at 0.6 and muted returns to 0.6.
  change(pid, [&](core::AudioAppSetting& s) { s.isMuted = muted; });
  return {};
}

std::expected<void, core::AudioChangeFailure> SimulatedAudioSource::setOutputDevice(
    const std::optional<std::string>& deviceUID, std::int32_t pid) {
  // The UID is stored as given; nullopt removes the app's own route.
  change(pid, [&](core::AudioAppSetting& s) { s.outputDeviceUID = deviceUID; });
  return {};
}

std::expected<void, core::AudioChangeFailure> SimulatedAudioSource::reset(std::int32_t pid) {
  // The untouched value makes change() erase the app's entry instead of storing it.
  change(pid, [](core::AudioAppSetting& s) { s = core::AudioAppSetting::untouched(); });
  return {};
}

std::expected<std::vector<core::AudioOutputDevice>, core::AudioChangeFailure> SimulatedAudioSource::outputDevices() {
  return std::vector<core::AudioOutputDevice>{{builtInSpeakersUID, std::string(SimulatedNames::speakers), true},
                                              {airPodsUID, "WH-1000XM5", false}};
}

std::map<std::string, core::AudioAppSetting> SimulatedAudioSource::settings() {
  std::lock_guard lock(mutex_);
  return settings_;
}

// ---- History -------------------------------------------------------------------

double SimulatedHistoryStore::value(const core::Snapshot& snapshot, core::Metric metric,
                                    const std::optional<std::string>& app) {
  using core::Metric;
  // Picks the metric's field from one app's figures. A reading the app does not have counts as 0,
  // so it cannot be told from a real zero; metrics without a case here also give 0.
  auto field = [metric](const core::AppAggregate& a) -> double {
    switch (metric) {
      case Metric::cpu:
        return a.cpuPercent;
      case Metric::memory:
        return static_cast<double>(a.memoryBytes);
      case Metric::energy:
        return a.energyMW.value_or(0);
      case Metric::diskRead:
        return a.diskReadBPS;
      case Metric::diskWrite:
        return a.diskWriteBPS;
      case Metric::netIn:
        return a.netInBPS.value_or(0);
      case Metric::netOut:
        return a.netOutBPS.value_or(0);
      case Metric::gpu:
        return a.gpuPercent.value_or(0);
      case Metric::energyImpact:
        return a.energyImpact.value_or(0);
      default:
        return 0;
    }
  };
  if (app) {
    // With an app id the answer is that app's figure alone, or 0 when the snapshot does not list
    // it.
    for (const auto& entry : snapshot.apps)
      if (entry.app.id == *app) return field(entry);
    return 0;
  }
  // Without an id the apps are summed; the system's own figure is not used. The two can differ:
  // SimulatedSnapshotSource gives apps 85% of the GPU load, so a system value of 50 sums to 42.5
  // here.
  double sum = 0;
  for (const auto& entry : snapshot.apps) sum += field(entry);
  return sum;
}

std::expected<void, core::StoreError> SimulatedHistoryStore::record(const core::Snapshot& snapshot) {
  std::lock_guard lock(mutex_);
  // Snapshots are kept in the order of the calls and not sorted. window() takes the last one as
  // the present, so they should be recorded in time order.
  snapshots_.push_back(snapshot);
  return {};
}

// The caller must hold mutex_ and keep it while using the result: the pointers lead into
// snapshots_, and a record() or eraseAll() would invalidate them. This method does not lock by
// itself.
std::vector<const core::Snapshot*> SimulatedHistoryStore::window(core::HistoryRange range) const {
  std::vector<const core::Snapshot*> kept;
  if (snapshots_.empty()) return kept;
  // The last recorded snapshot is "now": the clock is never read.
  const core::Date start = snapshots_.back().at - std::chrono::duration<double>(core::duration(range));
  // The start is inclusive: a range of 3,600 seconds keeps a snapshot exactly 3,600 seconds older
  // than the last.
  for (const auto& snapshot : snapshots_)
    if (snapshot.at >= start) kept.push_back(&snapshot);
  return kept;
}

std::expected<std::vector<core::SeriesPoint>, core::StoreError> SimulatedHistoryStore::series(
    core::Metric metric, const std::optional<std::string>& app, core::HistoryRange range) {
  std::lock_guard lock(mutex_);
  std::vector<core::SeriesPoint> points;
  for (const auto* snapshot : window(range)) {
    const double v = value(*snapshot, metric, app);
    // A point stands for one snapshot, not for a bucket of several, so both of its values are the
    // same number.
    points.push_back({snapshot->at, v, v});
  }
  return points;
}

// Ranks apps by their mean over the window. It runs under the caller's lock, since it uses the
// pointers from window().
std::vector<core::AppTotal> SimulatedHistoryStore::means(core::Metric metric, core::HistoryRange range,
                                                         std::int64_t limit) const {
  std::vector<core::AppTotal> totals;
  std::unordered_map<std::string, std::size_t> indexByID;
  const auto snapshots = window(range);
  for (const auto* snapshot : snapshots) {
    for (const auto& entry : snapshot->apps) {
      // The map remembers each app's place in totals, which keeps the order of first appearance
      // for the tie rule below.
      auto [it, added] = indexByID.try_emplace(entry.app.id, totals.size());
      if (added) totals.push_back({entry.app, 0});
      totals[it->second].value += value(*snapshot, metric, entry.app.id);
    }
  }
  // A mean over every snapshot of the window: an app seen in half of them
  // gets half its mean while present.
  for (auto& total : totals) total.value /= static_cast<double>(snapshots.size());
  // Largest first; equal means keep the order the apps were first met. A NaN
  // mean ranks last so the comparison stays a strict weak order.
  auto key = [](double v) { return std::isnan(v) ? -std::numeric_limits<double>::infinity() : v; };
  std::ranges::stable_sort(totals, [&](const auto& a, const auto& b) { return key(a.value) > key(b.value); });
  // A negative limit counts as 0, and a limit above the number of apps keeps them all; the list
  // can only shrink.
  totals.resize(std::min(totals.size(), static_cast<std::size_t>(std::max<std::int64_t>(limit, 0))));
  return totals;
}

std::expected<std::vector<core::AppTotal>, core::StoreError> SimulatedHistoryStore::topApps(core::Metric metric,
                                                                                            core::HistoryRange range,
                                                                                            std::int64_t limit) {
  std::lock_guard lock(mutex_);
  return means(metric, range, limit);
}

std::expected<std::vector<core::AppTotal>, core::StoreError> SimulatedHistoryStore::topAppsBefore(
    core::Metric metric, core::HistoryRange range, std::int64_t limit) {
  std::lock_guard lock(mutex_);
  auto totals = means(metric, range, limit);
  // The earlier period is derived, not looked up: it is the current ranking with values scaled
  // down, so 40 becomes 34 and the order stays the same.
  for (auto& total : totals) total.value *= 0.85;
  return totals;
}

std::expected<double, core::StoreError> SimulatedHistoryStore::total(core::Metric metric, core::HistoryRange range) {
  std::lock_guard lock(mutex_);
  double sum = 0;
  for (const auto* snapshot : window(range)) {
    // The cast drops fractions of a second: 1.9 seconds weigh 1, and an interval under one second
    // adds nothing. A summed value of 200 over 10 seconds adds 2,000.
    const auto wholeSeconds = std::chrono::duration_cast<std::chrono::seconds>(snapshot->interval).count();
    sum += value(*snapshot, metric, std::nullopt) * static_cast<double>(wholeSeconds);
  }
  return sum;
}

std::uint64_t SimulatedHistoryStore::fileSize() {
  std::lock_guard lock(mutex_);
  // The size is calculated from the snapshot count, so it falls to 0 after eraseAll().
  return bytesPerSnapshot * snapshots_.size();
}

std::expected<void, core::StoreError> SimulatedHistoryStore::eraseAll() {
  std::lock_guard lock(mutex_);
  snapshots_.clear();
  return {};
}

std::expected<std::vector<core::BatteryDay>, core::StoreError> SimulatedHistoryStore::batteryDays(std::int64_t days) {
  // The answer is fixed; a very long request is cut to what a calendar can
  // still form (it would otherwise be a long run of the same reference day).
  const std::int64_t n = days < 2 ? 1 : std::min<std::int64_t>(days, 36'500);
  // The days end at the start of the simulated timeline, not at today's date, so the answer
  // repeats. Recorded snapshots play no part, hence no lock.
  const core::Date reference =
      calendar_.startOfDay(core::ReferenceClock::fromUnixSeconds(SimulatedSnapshotSource::timelineStartUnixSeconds));
  std::vector<core::BatteryDay> list;
  list.reserve(static_cast<std::size_t>(n));
  // k counts days back from the reference day, so the list runs from oldest to newest and ends
  // with the reference day at k = 0.
  for (std::int64_t k = n - 1; k >= 0; --k) {
    core::BatteryDay day;
    day.day = calendar_.addingDays(reference, -static_cast<int>(k));
    // Capacity falls toward the present: 97 at k = 21, then 96 on the last day.
    day.maxCapacityPercent = 96 + static_cast<double>(k) / 21;
    // k / 2 is a whole-number division, so the count rises by one every two days up to 212. At k =
    // 426 the subtraction would give -1, which is why the count is held at 0 from there.
    day.cycleCount = k >= 426 ? 0 : 212 - k / 2;
    // The remainder spreads the minutes over 0 to 239 without random numbers: k = 7 gives 259 %
    // 240 = 19.
    day.minutesOnBattery = static_cast<double>((37 * k) % 240);
    list.push_back(day);
  }
  return list;
}

std::expected<std::vector<core::AgentUsage>, core::StoreError> SimulatedHistoryStore::agentUsage(core::Date from,
                                                                                                 core::Date to) {
  return SimulatedAgentHistory::usage(from, to, calendar_);
}

// ---- Alerts ------------------------------------------------------------------------

std::expected<core::AlertState, core::StoreError> SimulatedAlertStateStore::loadState() {
  std::lock_guard lock(mutex_);
  return state_;
}

std::expected<void, core::StoreError> SimulatedAlertStateStore::saveState(const core::AlertState& state) {
  std::lock_guard lock(mutex_);
  state_ = state;
  return {};
}

std::expected<std::vector<core::Alert>, core::StoreError> SimulatedAlertStateStore::recentAlerts(std::int64_t limit) {
  std::lock_guard lock(mutex_);
  std::vector<core::Alert> sorted = alerts_;
  // Newest first, with alerts of the same time left in recorded order. Sorting a copy keeps
  // alerts_ itself in the order of arrival.
  std::ranges::stable_sort(sorted, [](const auto& a, const auto& b) { return a.firedAt > b.firedAt; });
  sorted.resize(std::min(sorted.size(), static_cast<std::size_t>(std::max<std::int64_t>(limit, 0))));
  return sorted;
}

std::expected<void, core::StoreError> SimulatedAlertStateStore::recordAlert(const core::Alert& alert) {
  std::lock_guard lock(mutex_);
  alerts_.push_back(alert);
  return {};
}

std::expected<void, core::DeliveryError> SimulatedAlertDeliverer::deliver(const core::Alert& alert) {
  std::lock_guard lock(mutex_);
  delivered_.push_back(alert);
  return {};
}

std::vector<core::Alert> SimulatedAlertDeliverer::delivered() {
  std::lock_guard lock(mutex_);
  return delivered_;
}

// ---- Termination ---------------------------------------------------------------------

std::expected<core::TerminationResult, core::TerminationError> SimulatedProcessTerminator::terminate(
    const core::ConfirmedTermination& request) {
  std::lock_guard lock(mutex_);
  // The request is logged before it is answered, so requests() shows it whatever its target was.
  requests_.push_back(request);
  using T = core::TerminationTarget;
  core::TerminationResult result;
  std::visit(
      [&](const auto& target) {
        using Case = std::decay_t<decltype(target)>;
        // No process is signalled; the ids in the request are simply reported back as terminated.
        // A group reports its group id as the one entry, and a target of another kind would leave
        // the list empty.
        if constexpr (std::is_same_v<Case, T::App>)
          result.terminated = target.pids;
        else if constexpr (std::is_same_v<Case, T::Process>)
          result.terminated = {target.pid};
        else if constexpr (std::is_same_v<Case, T::ProcessGroup>)
          result.terminated = {target.group};
      },
      request.target.value);
  return result;
}

std::vector<core::ConfirmedTermination> SimulatedProcessTerminator::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace ombrelith::simulated
