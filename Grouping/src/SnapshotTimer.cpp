#include "Grouping/SnapshotTimer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Thread.h"

namespace ombrelith::grouping {

namespace {

// One thread for every pending wait of the process. Deadlines sit in time
// order; a timerfd on CLOCK_BOOTTIME is armed for the earliest, so a wait
// keeps counting while the machine is suspended. Where the kernel refuses
// such a timer the thread waits on steady_clock instead (which stops during
// a suspend), and says so once.
class ContinuousTimer final : public SnapshotTimer {
 public:
  ContinuousTimer() {
    fd_ = ::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC);
    if (fd_ < 0)
      core::logger("grouping", "sampler")
          ->warn("Continuous timer unavailable ({}); waits stop while the machine sleeps", std::strerror(errno));
    thread_ = std::thread([this] { run(); });
    thread_.detach();  // lives as long as the process, like the sampling thread
  }

  void schedule(core::Duration delay, core::Duration tolerance, Fire fire) override {
    (void)tolerance;  // deadlines are kept exactly, which the tolerance allows
    if (delay < core::Duration::zero()) delay = core::Duration::zero();
    std::lock_guard lock(mutex_);
    const auto deadline = core::ContinuousClock::now() + delay;
    const bool earliest = pending_.empty() || deadline < pending_.begin()->first;
    pending_.emplace(deadline, std::move(fire));
    if (earliest) arm();
    changed_.notify_all();
  }

 private:
  using Instant = core::ContinuousClock::time_point;

  // Called with the mutex held.
  void arm() {
    if (fd_ < 0) return;
    itimerspec deadline{};
    if (!pending_.empty()) {
      auto since = pending_.begin()->first.time_since_epoch();
      auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
      deadline.it_value.tv_sec = static_cast<time_t>(seconds.count());
      deadline.it_value.tv_nsec = static_cast<long>((since - seconds).count());
      // An all-zero value would disarm the timer instead of firing at once.
      if (deadline.it_value.tv_sec == 0 && deadline.it_value.tv_nsec == 0) deadline.it_value.tv_nsec = 1;
    }
    ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &deadline, nullptr);
  }

  void run() {
    core::setCurrentThreadName("app.ombrelith.snapshot-timer");
    for (;;) {
      if (fd_ >= 0) {
        std::uint64_t expirations = 0;
        ssize_t got = ::read(fd_, &expirations, sizeof expirations);
        if (got < 0 && errno != EINTR && errno != ECANCELED)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));  // never spin on a broken descriptor
      } else {
        std::unique_lock lock(mutex_);
        if (pending_.empty()) {
          changed_.wait(lock);
        } else {
          auto left = pending_.begin()->first - core::ContinuousClock::now();
          changed_.wait_for(lock, left);
        }
      }
      fireDue();
    }
  }

  void fireDue() {
    std::vector<Fire> due;
    {
      std::lock_guard lock(mutex_);
      const auto now = core::ContinuousClock::now();
      while (!pending_.empty() && pending_.begin()->first <= now) {
        due.push_back(std::move(pending_.begin()->second));
        pending_.erase(pending_.begin());
      }
      arm();
    }
    for (auto& fire : due) fire();
  }

  int fd_ = -1;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::multimap<Instant, Fire> pending_;
  std::thread thread_;
};

}  // namespace

std::shared_ptr<SnapshotTimer> SnapshotTimer::continuous() {
  // Never destroyed: its thread may fire while statics are torn down.
  static auto* timer = new std::shared_ptr<SnapshotTimer>(std::make_shared<ContinuousTimer>());
  return *timer;
}

}  // namespace ombrelith::grouping
