#include "Platform/ContinuousTimer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Thread.h"
#include "Core/Foundation/UniqueFd.h"

namespace ombrelith::platform {

// Calls sit in the order of the latest moment each may be made (its deadline
// plus its tolerance); calls of one such moment keep their scheduling order.
// The thread blocks reading the timerfd, which is armed for the earliest of
// those moments; each wake-up makes every call whose deadline has passed.
// Ending the timer arms it to fire at once.
struct ContinuousTimer::State {
  struct Call {
    Instant deadline;
    Fire fire;
  };
  std::mutex mutex;
  std::condition_variable changed;  // the fallback's wait, without a timerfd
  std::multimap<Instant, Call> pending;
  core::UniqueFd fd;
  bool stopping = false;
  std::thread thread;

  // Called with the mutex held.
  void arm() {
    if (!fd) {
      changed.notify_all();
      return;
    }
    itimerspec value{};
    if (stopping || !pending.empty()) {
      auto since = stopping ? std::chrono::nanoseconds::zero() : pending.begin()->first.time_since_epoch();
      auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
      value.it_value.tv_sec = static_cast<time_t>(seconds.count());
      value.it_value.tv_nsec = static_cast<long>((since - seconds).count());
      // An all-zero value would disarm the timer instead of firing at once.
      if (value.it_value.tv_sec == 0 && value.it_value.tv_nsec == 0) value.it_value.tv_nsec = 1;
    }
    ::timerfd_settime(fd.get(), TFD_TIMER_ABSTIME, &value, nullptr);
  }

  void run(const std::string& name) {
    core::setCurrentThreadName(name);
    for (;;) {
      if (fd) {
        std::uint64_t expirations = 0;
        ssize_t got = ::read(fd.get(), &expirations, sizeof expirations);
        if (got < 0 && errno != EINTR && errno != ECANCELED)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));  // never spin on a broken descriptor
      } else {
        std::unique_lock lock(mutex);
        if (stopping) return;
        if (pending.empty())
          changed.wait(lock);
        else
          changed.wait_for(lock, pending.begin()->first - core::ContinuousClock::now());
      }
      if (!fireDue()) return;
    }
  }

  // False once the timer is ending.
  bool fireDue() {
    std::vector<Call> due;
    {
      std::lock_guard lock(mutex);
      if (stopping) return false;
      const auto now = core::ContinuousClock::now();
      for (auto call = pending.begin(); call != pending.end();) {
        if (call->second.deadline <= now) {
          due.push_back(std::move(call->second));
          call = pending.erase(call);
        } else {
          ++call;
        }
      }
      arm();
    }
    // The calls due together come in deadline order.
    std::stable_sort(due.begin(), due.end(), [](const Call& a, const Call& b) { return a.deadline < b.deadline; });
    for (auto& call : due) call.fire();
    return true;
  }
};

ContinuousTimer::ContinuousTimer(std::string_view threadName) : state_(std::make_shared<State>()) {
  state_->fd.reset(::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC));
  if (!state_->fd)
    core::logger("platform", "timer")
        ->warn("Continuous timer unavailable ({}); waits stop while the machine sleeps", std::strerror(errno));
  // The thread holds the state too, so it can end after the timer when the
  // timer is destroyed from one of its own calls.
  state_->thread = std::thread([state = state_, name = std::string(threadName)] { state->run(name); });
}

ContinuousTimer::~ContinuousTimer() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->arm();
  }
  if (state_->thread.get_id() == std::this_thread::get_id())
    state_->thread.detach();  // destroyed from one of its calls: the thread ends when the call returns
  else
    state_->thread.join();
}

void ContinuousTimer::at(Instant deadline, Fire fire, core::Duration tolerance) {
  const Instant latest = deadline + std::max(tolerance, core::Duration::zero());
  std::lock_guard lock(state_->mutex);
  if (state_->stopping) return;
  const bool earliest = state_->pending.empty() || latest < state_->pending.begin()->first;
  // Equal keys go after those already there, which keeps scheduling order.
  state_->pending.emplace(latest, State::Call{deadline, std::move(fire)});
  if (earliest) state_->arm();
}

void ContinuousTimer::after(core::Duration delay, Fire fire, core::Duration tolerance) {
  if (delay < core::Duration::zero()) delay = core::Duration::zero();
  at(core::ContinuousClock::now() + delay, std::move(fire), tolerance);
}

ContinuousTimer& ContinuousTimer::shared() {
  // Never destroyed: its thread may fire while statics are torn down.
  static auto* timer = new ContinuousTimer("app.ombrelith.timer");
  return *timer;
}

bool sleepContinuous(core::Duration duration, std::stop_token stop) {
  struct Alarm {
    std::mutex mutex;
    std::condition_variable_any rang;
    bool fired = false;
  };
  auto alarm = std::make_shared<Alarm>();  // the call may come after we have gone
  ContinuousTimer::shared().after(duration, [alarm] {
    {
      std::lock_guard lock(alarm->mutex);
      alarm->fired = true;
    }
    alarm->rang.notify_all();
  });
  std::unique_lock lock(alarm->mutex);
  return alarm->rang.wait(lock, stop, [&] { return alarm->fired; });
}

}  // namespace ombrelith::platform
