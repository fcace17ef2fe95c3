/*
 * Turns snapshots and system readings into alerts that are saved, recorded, delivered and
 * published to subscribers. evaluate feeds the recorder and runs AlertEngine on its series,
 * evaluateSystemRules runs the system rules, and both end in applyLocked, which keeps the new
 * state and passes the alerts on. Settings, recorder and alert state are guarded by mutex_;
 * methods ending in Locked expect the caller to hold it. Subscribers sit behind AlertStreamHub,
 * which has locks of its own, so reading a stream doesn't wait for an evaluation.
 */
#include "Alerts/AlertMonitor.h"

#include <algorithm>
#include <cmath>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Log.h"

namespace ombrelith::alerts {

namespace {

std::shared_ptr<spdlog::logger> monitorLog() { return core::logger("alerts", "monitor"); }

}  // namespace

// ---- Streams -------------------------------------------------------------------

struct AlertStream::Buffer {
  // Shared by the stream and the hub: the mutex guards alerts and finished, and arrived signals a
  // change to either.
  mutable std::mutex mutex;
  std::condition_variable arrived;
  std::deque<core::Alert> alerts;
  // Once set, no more alerts are added, but those already queued can still be read.
  bool finished = false;
};

// The live subscribers. Streams hold it weakly, so a stream that outlives
// its monitor only stops receiving.
class AlertStreamHub {
 public:
  // The caller passes the hub's own shared_ptr, from which the stream keeps a weak one. The buffer
  // is registered before the stream is returned, so an alert published in between is queued, not
  // missed.
  AlertStream subscribe(const std::shared_ptr<AlertStreamHub>& self) {
    auto buffer = std::make_shared<AlertStream::Buffer>();
    const auto id = core::UUID::random();
    {
      std::lock_guard lock(mutex_);
      buffers_.emplace(id, buffer);
    }
    return AlertStream(std::move(buffer), self, id);
  }

  void remove(const core::UUID& id) {
    std::lock_guard lock(mutex_);
    buffers_.erase(id);
  }

  // Locks the hub first, then each buffer in turn. Code that holds a buffer's mutex must not take
  // the hub's, or the two could deadlock.
  void publish(const core::Alert& alert) {
    std::lock_guard lock(mutex_);
    for (auto& [id, buffer] : buffers_) {
      std::lock_guard bufferLock(buffer->mutex);
      if (buffer->finished) continue;
      // Past bufferLimit a slow reader loses its oldest alerts, which bounds the memory used and
      // lets publish go on without waiting for readers.
      buffer->alerts.push_back(alert);
      while (buffer->alerts.size() > AlertStream::bufferLimit) buffer->alerts.pop_front();
      buffer->arrived.notify_all();
    }
  }

  void finishAll() {
    std::lock_guard lock(mutex_);
    for (auto& [id, buffer] : buffers_) {
      std::lock_guard bufferLock(buffer->mutex);
      buffer->finished = true;
      buffer->arrived.notify_all();
    }
    buffers_.clear();
  }

  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return buffers_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::map<core::UUID, std::shared_ptr<AlertStream::Buffer>> buffers_;
};

AlertStream::AlertStream(std::shared_ptr<Buffer> buffer, std::weak_ptr<AlertStreamHub> hub, core::UUID id)
    : buffer_(std::move(buffer)), hub_(std::move(hub)), id_(id) {}

// Moving empties the source's buffer_, so its destructor's cancel() returns at once and the
// subscription carries on in the new stream.
AlertStream::AlertStream(AlertStream&&) noexcept = default;

AlertStream& AlertStream::operator=(AlertStream&& other) noexcept {
  // Assigning a stream to itself would otherwise cancel its own subscription.
  if (this != &other) {
    // Has to come before id_ is overwritten, as the hub finds the old subscription by it.
    cancel();
    buffer_ = std::move(other.buffer_);
    hub_ = std::move(other.hub_);
    id_ = other.id_;
  }
  return *this;
}

AlertStream::~AlertStream() { cancel(); }

// Leaves the hub before locking the buffer, in keeping with the lock order of publish. buffer_ is
// kept, so queued alerts stay readable, and a second call does no harm.
void AlertStream::cancel() {
  if (!buffer_) return;
  if (auto hub = hub_.lock()) hub->remove(id_);
  std::lock_guard lock(buffer_->mutex);
  buffer_->finished = true;
  buffer_->arrived.notify_all();
}

// Blocks until an alert arrives or the stream ends. Queued alerts come first even after the end:
// with two waiting at cancel(), the next two calls return them and the third returns nothing.
std::optional<core::Alert> AlertStream::next() {
  if (!buffer_) return std::nullopt;
  std::unique_lock lock(buffer_->mutex);
  buffer_->arrived.wait(lock, [&] { return !buffer_->alerts.empty() || buffer_->finished; });
  if (buffer_->alerts.empty()) return std::nullopt;
  auto alert = std::move(buffer_->alerts.front());
  buffer_->alerts.pop_front();
  return alert;
}

std::optional<core::Alert> AlertStream::tryNext() {
  if (!buffer_) return std::nullopt;
  std::lock_guard lock(buffer_->mutex);
  if (buffer_->alerts.empty()) return std::nullopt;
  auto alert = std::move(buffer_->alerts.front());
  buffer_->alerts.pop_front();
  return alert;
}

// Can be true while alerts are still queued, so a reader that wants them all drains the stream
// before it stops.
bool AlertStream::isFinished() const {
  if (!buffer_) return true;
  std::lock_guard lock(buffer_->mutex);
  return buffer_->finished;
}

// ---- Monitor -------------------------------------------------------------------

AlertMonitor::AlertMonitor(std::shared_ptr<core::AlertDeliverer> deliverer,
                           std::shared_ptr<core::AlertStateStore> store, core::AlertSettings settings,
                           std::optional<core::LocalCalendar> calendar)
    : deliverer_(std::move(deliverer)),
      store_(std::move(store)),
      calendar_(std::move(calendar)),
      hub_(std::make_shared<AlertStreamHub>()),
      settings_(std::move(settings)) {}

// Streams can outlive the monitor, and without this a thread waiting in next() would sleep on.
AlertMonitor::~AlertMonitor() { hub_->finishAll(); }

void AlertMonitor::setSettings(core::AlertSettings settings) {
  std::lock_guard lock(mutex_);
  settings_ = std::move(settings);
}

void AlertMonitor::setUsualPeakMemory(std::map<std::string, double> peaks) {
  std::lock_guard lock(mutex_);
  usualPeakMemory_ = std::move(peaks);
}

double AlertMonitor::longestAppRuleWindow() const {
  std::lock_guard lock(mutex_);
  return longestWindowLocked();
}

// Gives seconds, and 0 when no app rule is enabled.
double AlertMonitor::longestWindowLocked() const {
  double longest = 0;
  for (const auto rule : core::appRules) {
    const auto ruleSettings = settings_.settings(rule);
    if (ruleSettings.isEnabled) longest = std::max(longest, core::toSeconds(ruleSettings.window));
  }
  return longest;
}

void AlertMonitor::evaluate(const core::Snapshot& snapshot, const std::optional<std::string>& frontmostAppID) {
  std::lock_guard lock(mutex_);
  const double longest = longestWindowLocked();
  // Set before the snapshot is added, so that the recorder and the engine go by the same
  // thresholds.
  recorder_.setThresholds(AlertEngine::countedThresholds(settings_));
  // When add returns false the evaluation ends here: no state is loaded and the count doesn't
  // rise.
  if (!recorder_.add(snapshot, longest > 0, settings_.mutedAppIDs)) return;
  // Durations are whole nanoseconds, so the window is finite and at most
  // about 292 years: the point count fits easily.
  recorder_.prune(snapshot.at - core::ReferenceClock::duration(longest + 5),
                  static_cast<std::int64_t>(std::ceil((longest + 5) / 5)));
  // Views of the recorder's series: nothing is copied per evaluation.
  const auto apps = recorder_.completedActivity();
  // The time is the snapshot's, so windows and cooldowns don't depend on how late the evaluation
  // runs.
  core::AlertContext context{snapshot.at, frontmostAppID, calendar_ ? *calendar_ : core::LocalCalendar::current(),
                             usualPeakMemory_};
  // Comes before the engine runs, so that cooldowns saved by an earlier run still hold.
  loadStateLocked();
  auto result = AlertEngine::evaluate(apps, settings_, state_.value_or(core::AlertState{}), context);
  evaluationCount_ += 1;
  applyLocked(result);
}

// Works on the same state as the app rules, and leaves evaluationCount_ alone.
void AlertMonitor::evaluateSystemRules(const SystemAlertInputs& inputs, core::Date now) {
  std::lock_guard lock(mutex_);
  loadStateLocked();
  // loadStateLocked leaves state_ set even after a failed load, so there is a value to refer to.
  const auto& state = *state_;
  applyLocked(SystemAlertRules::evaluate(settings_, inputs, state.lastFired, state.levelAtLastAlert, now,
                                         calendar_ ? *calendar_ : core::LocalCalendar::current()));
}

void AlertMonitor::loadStateIfNeeded() {
  std::lock_guard lock(mutex_);
  loadStateLocked();
}

void AlertMonitor::loadStateLocked() {
  // Operations run one at a time, so the store is read once however many
  // callers wait for the first load.
  if (state_) return;
  auto loaded = store_->loadState();
  if (!loaded) {
    monitorLog()->error("Couldn't load alert state: {}", loaded.error().describe());
    // Alerts go on with an empty state, in which earlier cooldowns are unknown. As state_ is now
    // set, the load isn't tried again.
    state_ = core::AlertState{};
    return;
  }
  state_ = std::move(*loaded);
}

void AlertMonitor::apply(const AlertEvaluation& evaluation) {
  std::lock_guard lock(mutex_);
  applyLocked(evaluation);
}

void AlertMonitor::applyLocked(const AlertEvaluation& evaluation) {
  // Compared before state_ is overwritten. The state can change without an alert, as when the
  // engine drops a memory level, and then still has to be saved.
  const bool unchanged = state_ && *state_ == evaluation.state;
  state_ = evaluation.state;
  if (!evaluation.alerts.empty()) {
    deliverLocked(evaluation.alerts, evaluation.state);
    return;
  }
  if (unchanged) return;
  if (auto saved = store_->saveState(evaluation.state); !saved)
    monitorLog()->error("Couldn't save alert state: {}", saved.error().describe());
}

// Saves the given state but doesn't set state_; applyLocked does that before it delivers.
void AlertMonitor::deliver(const std::vector<core::Alert>& alerts, const core::AlertState& state) {
  std::lock_guard lock(mutex_);
  deliverLocked(alerts, state);
}

void AlertMonitor::deliverLocked(const std::vector<core::Alert>& alerts, const core::AlertState& state) {
  // The cooldowns are saved before anything is shown, so a crash while
  // delivering never lets the same alerts fire again at the next launch.
  if (auto saved = store_->saveState(state); !saved)
    monitorLog()->error("Couldn't save alert state: {}", saved.error().describe());
  for (const auto& alert : alerts) {
    monitorLog()->info("{} fired for {}", core::toString(alert.rule), alert.app.id);
    // A failure to record or deliver is logged and the next step still runs, so subscribers get
    // the alert either way.
    if (auto recorded = store_->recordAlert(alert); !recorded)
      monitorLog()->error("Couldn't record alert: {}", recorded.error().describe());
    if (auto delivered = deliverer_->deliver(alert); !delivered)
      monitorLog()->error("Couldn't deliver alert: {}", delivered.error().describe());
    hub_->publish(alert);
  }
}

// A failed read is logged and looks to the caller like an empty list.
std::vector<core::Alert> AlertMonitor::recentAlerts(std::int64_t limit) {
  std::lock_guard lock(mutex_);
  auto recent = store_->recentAlerts(limit);
  if (!recent) {
    monitorLog()->error("Couldn't read recent alerts: {}", recent.error().describe());
    return {};
  }
  // *recent is part of a larger object, so a plain return would copy the list.
  return std::move(*recent);
}

// Doesn't take mutex_: the hub locks for itself, and hub_ is set once in the constructor.
AlertStream AlertMonitor::alerts() { return hub_->subscribe(hub_); }

// Empty until the first load.
std::optional<core::AlertState> AlertMonitor::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::int64_t AlertMonitor::evaluationCount() const {
  std::lock_guard lock(mutex_);
  return evaluationCount_;
}

}  // namespace ombrelith::alerts
