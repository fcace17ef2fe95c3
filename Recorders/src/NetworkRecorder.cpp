/*
 * Records network changes and at most one Wi-Fi reading per minute. last_ remembers the latest
 * state even while no store is attached, and attach() writes it to the new store. save() takes no
 * lock and does not check store_, so its callers hold mutex_ and have checked it.
 */
#include "Recorders/NetworkRecorder.h"

#include <cmath>
#include <limits>
#include <utility>

namespace ombrelith::recorders {
namespace {

NetworkRecorder* currentNetworkRecorder = nullptr;

// Whole minutes since 1970, cut toward zero; nothing for a time that is not
// a number or lies beyond the 64-bit range.
std::optional<std::int64_t> networkMinuteOf(core::Date at) {
  // 119.9 seconds gives minute 1. The limits below lie just inside the 64-bit range of about
  // 9.22e18, as converting a larger value is undefined.
  const double minutes = std::trunc(core::ReferenceClock::toUnixSeconds(at) / 60);
  if (!std::isfinite(minutes) || minutes < -9.2e18 || minutes > 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(minutes);
}

}  // namespace

NetworkRecorder::NetworkRecorder(WiFiReader wifi, const core::WallClock& clock)
    : wifi_(std::move(wifi)), clock_(clock) {}

NetworkRecorder::~NetworkRecorder() {
  // Another recorder may have become current since, and its pointer must stay.
  if (currentNetworkRecorder == this) currentNetworkRecorder = nullptr;
}

NetworkRecorder* NetworkRecorder::current() { return currentNetworkRecorder; }
void NetworkRecorder::makeCurrent() { currentNetworkRecorder = this; }

std::optional<NetworkRecorder::State> NetworkRecorder::last() const {
  std::lock_guard lock(mutex_);
  return last_;
}

void NetworkRecorder::attach(std::shared_ptr<core::HistoryStore> history) {
  std::lock_guard lock(mutex_);
  auto* network = dynamic_cast<core::NetworkHistoryStore*>(history.get());
  // The new pointer shares ownership of the whole history while pointing at its network part, so
  // the history lives as long as store_ does.
  store_ = network ? std::shared_ptr<core::NetworkHistoryStore>(std::move(history), network) : nullptr;
  if (last_ && store_) save({clock_.now(), last_->kind, last_->interface});
}

void NetworkRecorder::pathChanged(const sampling::ExpensiveNetworkWatcher::State& state, core::Date at) {
  if (state == sampling::ExpensiveNetworkWatcher::State::initial()) return;
  std::lock_guard lock(mutex_);
  const State next{state.kind, state.interface};
  if (last_ == next) return;
  last_ = next;
  if (store_) save({at, next.kind, next.interface});
}

void NetworkRecorder::recordAsleep(core::Date at) {
  std::lock_guard lock(mutex_);
  if (!store_) return;
  if (last_ && last_->kind == core::NetworkKind::asleep) return;
  // Being asleep replaces the last state, so the first path reported after waking counts as a
  // change even on the same network.
  last_ = State{core::NetworkKind::asleep, std::nullopt};
  save({at, core::NetworkKind::asleep, std::nullopt});
}

void NetworkRecorder::record(const core::Snapshot& snapshot) {
  const auto minute = networkMinuteOf(snapshot.at);
  std::lock_guard lock(mutex_);
  if (!minute || !store_) return;
  if (lastWiFiMinute_ == minute) return;
  // Offline: the minute stays open, so the first snapshot after the
  // connection returns reads at once.
  if (last_ && last_->kind == core::NetworkKind::offline) return;
  // Marked before the reading, so a failed one is not tried again until the next minute.
  lastWiFiMinute_ = minute;
  const auto link = wifi_ ? wifi_() : std::nullopt;
  if (!link) return;
  (void)store_->saveWiFiMinute({snapshot.at, link->rssi, link->noise, link->transmitRate, link->channel});
}

void NetworkRecorder::save(const core::NetworkChange& change) { (void)store_->saveChange(change); }

}  // namespace ombrelith::recorders
