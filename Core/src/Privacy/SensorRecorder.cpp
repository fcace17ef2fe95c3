#include "Core/Privacy/SensorRecorder.h"

#include <cmath>

namespace ombrelith::core {

namespace {

// Whether `interval` seconds have passed since `since`. A `since` later than
// `now` (the clock was set back) counts as passed: waiting for the clock to
// catch up would leave the history silent for as long as it was set back.
bool sensorIntervalPassed(const std::optional<Date>& since, Date now, double interval) {
  if (!since) return true;
  const double gap = referenceSeconds(now) - referenceSeconds(*since);
  return gap < 0 || gap >= interval;
}

Date sensorSecondsBefore(Date date, double seconds) { return date - ReferenceClock::duration(seconds); }

}  // namespace

std::shared_ptr<SensorRecorder> SensorRecorder::make(std::shared_ptr<SensorActivitySource> source,
                                                     std::shared_ptr<SensorHistoryStore> store, BootTime bootTime,
                                                     Runner runner) {
  return std::shared_ptr<SensorRecorder>(
      new SensorRecorder(std::move(source), std::move(store), std::move(bootTime), std::move(runner)));
}

SensorRecorder::SensorRecorder(std::shared_ptr<SensorActivitySource> source, std::shared_ptr<SensorHistoryStore> store,
                               BootTime bootTime, Runner runner)
    : source_(std::move(source)),
      store_(std::move(store)),
      bootTime_(std::move(bootTime)),
      runner_(std::move(runner)) {}

bool SensorRecorder::isReading() const {
  std::lock_guard lock(mutex_);
  return reading_;
}

void SensorRecorder::observe(Date now) {
  if (!store_ || !source_ || !std::isfinite(referenceSeconds(now))) return;
  {
    std::lock_guard lock(mutex_);
    if (!sensorIntervalPassed(lastCheck_, now, checkEverySeconds)) return;
    lastCheck_ = now;
  }
  // Asked outside the lock: a running task may want it meanwhile. Checks
  // come from one thread, so nothing else changes the check's fields.
  std::set<PrivacySensor> inUse = source_->sensorsInUse();
  bool changed = false;
  {
    std::lock_guard lock(mutex_);
    changed = lastInUse_ && *lastInUse_ != inUse;
    lastInUse_ = inUse;
    const bool due = changed || sensorIntervalPassed(lastRead_, now, rereadAfterSeconds);
    // A read due while one runs is dropped; the new set is kept above, so a
    // later change is still measured against it.
    if (!due || reading_) return;
    reading_ = true;
  }
  std::weak_ptr<SensorRecorder> weak = weak_from_this();
  auto task = [weak, now, inUse = std::move(inUse), changed] {
    if (auto recorder = weak.lock()) recorder->readLog(now, inUse, changed);
    if (auto recorder = weak.lock()) {
      std::lock_guard lock(recorder->mutex_);
      recorder->reading_ = false;
    }
  };
  if (runner_)
    runner_(std::move(task));
  else
    task();
}

void SensorRecorder::readLog(Date now, const std::set<PrivacySensor>& inUse, bool changed) {
  auto store = store_;
  if (!store) return;
  // An unreadable history counts as empty: the read covers two days.
  std::optional<SensorChange> last;
  if (auto latest = store->latest()) last = std::move(*latest);
  Date since = sensorSecondsBefore(now, readBackSeconds);
  if (last && last->at > since) since = last->at;
  {
    // Before the read, so a failed read also waits for the next due time.
    std::lock_guard lock(mutex_);
    lastRead_ = now;
  }
  auto found = source_->read(since, now);
  if (found) {
    // Saved also when nothing is new; a failed save is left for the next
    // read, which starts at the newest stored change again.
    (void)store->saveChanges(newChanges(std::move(*found), last, bootTime_ ? bootTime_() : std::nullopt));
    return;
  }
  if (!changed) return;
  // Without the system's record only the set seen now is known, with no apps.
  SensorChange seen{now, {}};
  for (PrivacySensor sensor : inUse) seen.active.insert(SensorUse{sensor, std::nullopt});
  (void)store->saveChanges({seen});
}

std::vector<SensorChange> SensorRecorder::newChanges(std::vector<SensorChange> found,
                                                     const std::optional<SensorChange>& last,
                                                     std::optional<Date> bootedAt) {
  std::vector<SensorChange> kept;
  kept.reserve(found.size() + 1);
  for (auto& change : found) {
    if (!last || change.at > last->at) kept.push_back(std::move(change));
  }
  const bool closesOpenUses = last && !last->active.empty() && bootedAt && last->at < *bootedAt &&
                              (kept.empty() || *bootedAt < kept.front().at);
  if (closesOpenUses) kept.insert(kept.begin(), SensorChange{*bootedAt, {}});
  return kept;
}

}  // namespace ombrelith::core
