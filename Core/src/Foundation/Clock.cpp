/*
 * Gives wall time through one shared WallClock instance, and elapsed time from the kernel's boot
 * clock.
 */
#include "Core/Foundation/Clock.h"

#include <time.h>

namespace ombrelith::core {

namespace {
class SystemClock final : public WallClock {
 public:
  Date now() const override { return ReferenceClock::now(); }
};
}  // namespace

const WallClock& WallClock::system() {
  static const SystemClock clock;
  return clock;
}

// CLOCK_BOOTTIME keeps counting during suspend, unlike CLOCK_MONOTONIC, so spans between two
// readings include sleep.
ContinuousClock::time_point ContinuousClock::now() noexcept {
  timespec ts{};
  ::clock_gettime(CLOCK_BOOTTIME, &ts);
  return time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
}

}  // namespace ombrelith::core
