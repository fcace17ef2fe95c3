#pragma once

// Follows logind's announcements that the machine is about to sleep and has
// woken (PrepareForSleep on the system bus). While awake the watcher holds a
// "delay" sleep lock, so that logind waits (up to its InhibitDelayMaxSec)
// before suspending until the lock is let go: each sleep event comes with the
// lock, and whoever writes the sleep rows drops it when they are written. A
// new lock is taken at each wake.
//
// It also follows the unlocking of this process's login session (the
// session's LockedHint going false, or logind asking it to unlock), where
// logind knows the session.
//
// The watcher runs a thread of its own; the handlers are called there, one
// event at a time, and typically post the work to the app's main thread,
// taking the hold along.

#include <unistd.h>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Core/Devices/PowerEvent.h"
#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/UniqueFd.h"
#include "Platform/Bus.h"

namespace ombrelith::recorders {

// Keeps the machine awake while any copy of it lives (an empty hold keeps
// nothing: no lock could be taken).
class SleepHold {
 public:
  SleepHold() = default;
  explicit SleepHold(core::UniqueFd lock);
  bool holdsLock() const { return lock_ && *lock_; }
  // Lets this copy go; the lock closes when the last copy does.
  void release() { lock_.reset(); }

 private:
  std::shared_ptr<core::UniqueFd> lock_;
};

class SleepWatcher {
 public:
  using Handler = std::function<void(const core::PowerEvent& event, SleepHold hold)>;
  using BusOpener = std::function<std::expected<platform::Bus, platform::BusError>()>;
  // The system's reason for the last wake, when it gives one.
  using WakeReason = std::function<std::optional<std::string>()>;

  struct Options {
    BusOpener openBus = &platform::Bus::system;
    // None by default: Linux has no standard wake-reason text.
    WakeReason wakeReason;
    const core::WallClock* clock = &core::WallClock::system();
    // This session was unlocked. Empty: unlocks are not followed.
    std::function<void()> unlocked;
    // Whose session: this process's.
    pid_t pid = ::getpid();
  };

  static constexpr const char* logindName = "org.freedesktop.login1";
  static constexpr const char* logindPath = "/org/freedesktop/login1";
  static constexpr const char* managerInterface = "org.freedesktop.login1.Manager";
  static constexpr const char* sessionInterface = "org.freedesktop.login1.Session";

  // Opens the bus, follows the signal and starts the thread, which takes
  // the first lock. Nothing, after one line in the log, when the system bus or
  // logind cannot be reached: the app then records no sleeps and wakes.
  static std::unique_ptr<SleepWatcher> start(Handler handler, Options options);
  static std::unique_ptr<SleepWatcher> start(Handler handler) { return start(std::move(handler), Options()); }

  // Stops the thread; a lock still held by the watcher closes.
  ~SleepWatcher();
  SleepWatcher(const SleepWatcher&) = delete;
  SleepWatcher& operator=(const SleepWatcher&) = delete;

  // Whether the watcher itself holds a lock now (not handed out with a sleep).
  bool holdsLock() const { return holdsLock_; }
  // Whether the session's unlocks are followed.
  bool followsUnlocks() const { return !unlockSubscriptions_.empty(); }

 private:
  SleepWatcher(platform::Bus bus, Handler handler, Options options);
  void takeLock();
  void prepareForSleep(bool sleeping);
  void followUnlocks();
  void run();

  platform::Bus bus_;
  Handler handler_;
  Options options_;
  platform::BusSubscription subscription_;
  std::vector<platform::BusSubscription> unlockSubscriptions_;
  core::UniqueFd lock_;
  std::atomic<bool> holdsLock_{false};
  core::LogOnce lockRefused_;
  core::UniqueFd stop_;  // an eventfd: readable once the watcher is to stop
  std::thread thread_;
};

}  // namespace ombrelith::recorders
