#include "Grouping/SnapshotTimer.h"

#include <utility>

#include "Platform/ContinuousTimer.h"

namespace ombrelith::grouping {

namespace {

// The snapshot loop's waits on the process-wide continuous timer.
class ContinuousTimer final : public SnapshotTimer {
 public:
  void schedule(core::Duration delay, core::Duration tolerance, Fire fire) override {
    (void)tolerance;  // deadlines are kept exactly, which the tolerance allows
    platform::ContinuousTimer::shared().after(delay, std::move(fire));
  }
};

}  // namespace

std::shared_ptr<SnapshotTimer> SnapshotTimer::continuous() {
  // Never destroyed, like the timer it hands calls to.
  static auto* timer = new std::shared_ptr<SnapshotTimer>(std::make_shared<ContinuousTimer>());
  return *timer;
}

}  // namespace ombrelith::grouping
