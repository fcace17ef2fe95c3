#pragma once

// Clocks. Rules that read "now" take a WallClock so tests set the time. The
// continuous clock keeps counting while the machine sleeps (CLOCK_BOOTTIME),
// unlike steady_clock; timers that must include sleep measure against it.

#include <atomic>
#include <chrono>

#include "Core/Foundation/Date.h"

namespace ombrelith::core {

class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual Date now() const = 0;
  // The system's real-time clock.
  static const WallClock& system();
};

// A clock that moves only when told to.
class ManualClock final : public WallClock {
 public:
  explicit ManualClock(Date start = Date{}) : seconds_(referenceSeconds(start)) {}
  Date now() const override { return dateFromReference(seconds_.load()); }
  void set(Date d) { seconds_.store(referenceSeconds(d)); }
  void advance(Duration d) { set(now() + std::chrono::duration<double>(d)); }

 private:
  std::atomic<double> seconds_;
};

struct ContinuousClock {
  using rep = std::int64_t;
  using period = std::nano;
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<ContinuousClock>;
  static constexpr bool is_steady = true;
  static time_point now() noexcept;
};

}  // namespace ombrelith::core
