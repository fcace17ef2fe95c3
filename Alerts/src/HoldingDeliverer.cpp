/*
 * Holds alerts back while the presenting source gives a reason, and passes them on once it stops
 * or the longest holding time is reached. The first held alert starts a watch thread that asks the
 * source at intervals; it releases a lone alert as it is and several as one summary. The mutex
 * guards the held alerts, their reason and start time, and the flags for watching and giving up.
 * After giving up, new alerts go straight through until the presenting ends, which also ends the
 * watch.
 */
#include "Alerts/HoldingDeliverer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "AlertsText.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Preferences.h"
#include "Platform/ContinuousTimer.h"

namespace ombrelith::alerts {

namespace {

std::shared_ptr<spdlog::logger> holdingLog() { return core::logger("alerts", "holding"); }

// Newest first; an alert whose time is not a number goes last.
double holdingSortKey(const core::Alert& alert) {
  const double seconds = core::referenceSeconds(alert.firedAt);
  // Comparing with a value that is not a number would break the strict ordering the sort requires,
  // so it becomes minus infinity.
  return std::isnan(seconds) ? -std::numeric_limits<double>::infinity() : seconds;
}

constexpr std::size_t holdingListedTitles = 4;

}  // namespace

// The clock measures how long alerts have been held; the sleep spaces the checks and gets the stop
// token so that it can end early.
HoldingDeliverer::Timing HoldingDeliverer::Timing::continuous() {
  return {[] { return core::ContinuousClock::now(); },
          [](core::Duration duration, std::stop_token stop) { return platform::sleepContinuous(duration, stop); }};
}

HoldingDeliverer::HoldingDeliverer(std::shared_ptr<core::AlertDeliverer> inner,
                                   std::shared_ptr<core::PresentingSource> presenting, std::function<bool()> isEnabled,
                                   core::Duration checkEvery, core::Duration longest, Summary summary, Timing timing)
    : inner_(std::move(inner)),
      presenting_(std::move(presenting)),
      isEnabled_(std::move(isEnabled)),
      checkEvery_(checkEvery),
      longest_(longest),
      summary_(std::move(summary)),
      timing_(std::move(timing)) {}

HoldingDeliverer::~HoldingDeliverer() {
  // The thread is moved out under the lock but joined after it is released: a running check takes
  // the same lock, and joining while holding it could wait forever.
  std::jthread watch;
  {
    std::lock_guard lock(mutex_);
    watch = std::move(watch_);
  }
  watch.request_stop();
  if (watch.joinable()) watch.join();
}

// The preference is read anew on each call, so a change applies to the next alert; unset means
// holding is on. The reference is captured, so the preferences must outlive the returned function.
std::function<bool()> HoldingDeliverer::enabledBy(const core::Preferences& preferences) {
  return [&preferences] { return preferences.boolean("holdsAlertsWhilePresenting").value_or(true); };
}

std::expected<void, core::DeliveryError> HoldingDeliverer::deliver(const core::Alert& alert) {
  // Something that now starts with the computer is worth knowing at once.
  if (alert.rule == core::AlertRule::newStartupItem) return inner_->deliver(alert);
  if (!isEnabled_()) return inner_->deliver(alert);
  {
    std::lock_guard lock(mutex_);
    if (gaveUp_) return inner_->deliver(alert);
  }
  // Asked without the lock, which is why gaveUp_ is tested again below.
  const auto reason = presenting_->reason();
  if (!reason) return inner_->deliver(alert);
  {
    std::lock_guard lock(mutex_);
    // The watch may have given up while the source was asked; holding now
    // would keep this alert until the presenting ends.
    if (!gaveUp_) {
      held_.push_back(alert);
      // The reason and start time of the first held alert stand for the whole episode. The longest
      // holding time therefore runs from that alert, not from when the presenting began.
      if (!reason_) reason_ = reason;
      if (!since_) since_ = timing_.now();
      startWatchingLocked();
      return {};
    }
  }
  return inner_->deliver(alert);
}

void HoldingDeliverer::startWatchingLocked() {
  if (watching_) return;
  // A thread that ended its watch took the lock for the last time when it
  // said so, so joining it here cannot wait on this lock.
  if (watch_.joinable()) {
    watch_.request_stop();
    watch_.join();
  }
  // Set while the caller holds the lock, so another alert arriving now sees the watch and does not
  // start a second thread.
  watching_ = true;
  watch_ = std::jthread([this](std::stop_token stop) { watchLoop(std::move(stop)); });
}

void HoldingDeliverer::watchLoop(std::stop_token stop) {
  while (!stop.stop_requested()) {
    // An interrupted wait just brings the next check forward.
    timing_.sleep(checkEvery_, stop);
    if (stop.stop_requested()) return;
    if (check()) return;
  }
}

// Returns true when the watch is over. While presenting goes on it returns false even after giving
// up, because the thread must still notice the end and clear gaveUp_.
bool HoldingDeliverer::check() {
  if (!presenting_->reason()) {
    releaseHeld();
    std::lock_guard lock(mutex_);
    if (!held_.empty()) {
      // Alerts were held while the release waited on the deliverer: they
      // start the next episode, watched by this same thread.
      gaveUp_ = false;
      since_ = timing_.now();
      return false;
    }
    since_.reset();
    gaveUp_ = false;
    // Cleared under the same lock that found nothing held, so an alert held right after this
    // starts a new watch instead of relying on a thread about to end.
    watching_ = false;
    return true;
  }
  bool release = false;
  {
    std::lock_guard lock(mutex_);
    if (!gaveUp_ && since_ && timing_.now() - *since_ >= longest_) {
      // Set before the release, so alerts that arrive during it are passed on and not held. The
      // release waits until the lock is dropped because releaseHeld takes it itself.
      gaveUp_ = true;
      release = true;
    }
  }
  if (release) releaseHeld();
  return false;
}

void HoldingDeliverer::releaseHeld() {
  std::vector<core::Alert> alerts;
  std::optional<core::PresentingReason> reason;
  {
    std::lock_guard lock(mutex_);
    // Emptied under the lock and delivered outside it, so new alerts can be held during a slow
    // delivery. A failure is logged, and the alerts are not put back.
    alerts = std::exchange(held_, {});
    reason = std::exchange(reason_, std::nullopt);
  }
  if (alerts.empty()) return;
  std::expected<void, core::DeliveryError> result;
  if (alerts.size() == 1) {
    result = inner_->deliver(alerts.front());
  } else {
    const auto [title, body] = summaryContent(std::move(alerts), reason.value_or(core::PresentingReason::presenting));
    result = summary_(title, body);
  }
  if (!result) holdingLog()->error("Couldn't deliver held alerts: {}", result.error().describe());
}

std::pair<std::string, std::string> HoldingDeliverer::summaryContent(std::vector<core::Alert> alerts,
                                                                     core::PresentingReason reason) {
  const auto count = static_cast<std::int64_t>(alerts.size());
  std::string title =
      reason == core::PresentingReason::call
          ? alertsPlural("%lld alert while you were on a call", "%lld alerts while you were on a call", count)
          : alertsPlural("%lld alert while you were presenting", "%lld alerts while you were presenting", count);
  std::stable_sort(alerts.begin(), alerts.end(),
                   [](const auto& a, const auto& b) { return holdingSortKey(a) > holdingSortKey(b); });
  std::string body;
  // Six alerts give the four newest titles and "And 2 more in Alerts."; four or fewer are listed
  // in full.
  const bool cut = alerts.size() > holdingListedTitles;
  for (std::size_t i = 0; i < alerts.size() && (!cut || i < holdingListedTitles); ++i) {
    if (!body.empty()) body += '\n';
    body += alerts[i].title;
  }
  if (cut)
    body += '\n' + alertsText("And %lld more in Alerts.", count - static_cast<std::int64_t>(holdingListedTitles));
  return {std::move(title), std::move(body)};
}

std::size_t HoldingDeliverer::heldCount() const {
  std::lock_guard lock(mutex_);
  return held_.size();
}

bool HoldingDeliverer::isWatching() const {
  std::lock_guard lock(mutex_);
  return watching_;
}

// Stays true from the forced release until the watch sees that the presenting has ended.
bool HoldingDeliverer::hasGivenUp() const {
  std::lock_guard lock(mutex_);
  return gaveUp_;
}

}  // namespace ombrelith::alerts
