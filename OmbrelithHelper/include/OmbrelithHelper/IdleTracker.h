#pragma once

// When the helper may exit on its own: 30 seconds after start when no client
// ever came, and 10 seconds after the last client left when none came since.
//
// Every connection that starts to count (see HelperServer: from its first
// request, or at once when refused) and every such one that ends bumps a
// generation. A check scheduled when the last client leaves remembers the
// generation of that moment and may end the process only if nothing has
// happened since, so a client that comes and goes during the wait makes the
// older check stale and only the newest one can decide. The launch check
// decides only when no client has come at all (generation 0). Safe to call
// from any thread.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace ombrelith::helper {

struct IdleTimes {
  std::chrono::steady_clock::duration launch = std::chrono::seconds(30);
  std::chrono::steady_clock::duration drain = std::chrono::seconds(10);
};

class IdleTracker {
 public:
  using Clock = std::chrono::steady_clock;

  enum class Verdict {
    stay,
    neverUsed,  // the launch check: no client in the first 30 s (exit quietly)
    drained,    // the last client left 10 s ago and none came since
  };

  explicit IdleTracker(Clock::time_point start, IdleTimes times = {});

  // A connection starts to count (a refused peer counts too, then ends).
  void connectionOpened();
  // A connection ended; when it was the last, a check is due `drain` later.
  void connectionEnded(Clock::time_point now);

  // When the earliest pending check is due.
  std::optional<Clock::time_point> nextCheck() const;
  // Runs the checks that are due by `now`, earliest first, and answers the
  // first one that decides to exit (stay when none does).
  Verdict runDueChecks(Clock::time_point now);

  std::int64_t connections() const;

 private:
  struct Check {
    Clock::time_point due;
    std::optional<std::int64_t> generation;  // none: the launch check
  };

  IdleTimes times_;
  mutable std::mutex mutex_;
  std::int64_t connections_ = 0;
  std::int64_t generation_ = 0;
  std::vector<Check> pending_;
};

}  // namespace ombrelith::helper
