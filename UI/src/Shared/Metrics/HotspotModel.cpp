/*
 * Counts usage over an expensive connection as one session, fed by observe and read through
 * takeRecent, both idle while the connection is not expensive. update starts the session and
 * decides whether a later return continues it.
 */
#include "UI/Shared/Metrics/HotspotModel.h"

#include <chrono>

namespace ombrelith::ui {

void HotspotModel::update(bool isExpensive, bool isConstrained, core::Date now) {
  bool notify = false;
  if (isExpensive && !isExpensive_) {
    // Coming back within resumeSeconds of leaving keeps the old session; a longer absence, or no
    // session yet, starts a new one.
    const bool recent = leftAt_ && std::chrono::duration<double>(now - *leftAt_).count() < resumeSeconds;
    if (!session_ || !recent) {
      session_ = core::HotspotSession(now);
      notify = true;
    }
  } else if (!isExpensive && isExpensive_) {
    leftAt_ = now;
  }
  notify = notify || isExpensive != isExpensive_ || isConstrained != isConstrained_;
  isExpensive_ = isExpensive;
  isConstrained_ = isConstrained;
  if (notify) emit changed();
}

void HotspotModel::observe(const core::Snapshot& snapshot) {
  if (!isExpensive_ || !session_) return;
  session_->add(snapshot);
  emit changed();
}

std::vector<core::HotspotSession::Usage> HotspotModel::takeRecent() {
  if (!isExpensive_ || !session_) return {};
  return session_->takeRecent();
}

}  // namespace ombrelith::ui
