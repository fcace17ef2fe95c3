/*
 * Runs a callback once after a delay on a Qt timer, which needs an event loop in the thread that
 * starts it; destroying the returned wait drops the callback.
 */
#include "App/AwakeWaits.h"

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <limits>

namespace ombrelith::app {

namespace {

class QtAwakeWait final : public AwakeWait {
 public:
  QtAwakeWait(std::chrono::milliseconds delay, std::function<void()> fire) {
    timer_.setSingleShot(true);
    // No coarsening: the wait ends on its millisecond, as the user set it.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [fire = std::move(fire)] { fire(); });
    timer_.start(delay);
  }

 private:
  QTimer timer_;
};

}  // namespace

std::unique_ptr<AwakeWait> waitAwakeHere(core::Duration delay, std::function<void()> fire) {
  using std::chrono::milliseconds;
  const auto longest = milliseconds(std::numeric_limits<int>::max());
  // Rounded up so the wait can't end early: 1.2 ms becomes 2 ms. Negative delays become 0, and the
  // int limit caps the wait near 24.8 days.
  const auto rounded = std::chrono::ceil<milliseconds>(delay);
  return std::make_unique<QtAwakeWait>(std::clamp(rounded, milliseconds(0), longest), std::move(fire));
}

}  // namespace ombrelith::app
