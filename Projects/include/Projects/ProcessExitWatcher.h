#pragma once

// Learns when chosen processes end. Each watched pid is held by a pidfd in
// one epoll set, drained by a thread of the watcher's own, so no caller ever
// blocks on an exit. The kernel hands the wait status of a process only to
// its parent: for this app's own children it is read without reaping them
// (their owner still reaps), for every other process the exit comes without
// a status.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "Core/Developer/TestRunTracker.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/UniqueFd.h"

namespace ombrelith::projects {

class ProcessExitWatcher {
 public:
  // Exits read in one go; more pending are read on the next wake.
  static constexpr int drainBatch = 16;

  explicit ProcessExitWatcher(std::function<core::Date()> clock = [] { return core::ReferenceClock::now(); });
  ~ProcessExitWatcher();
  ProcessExitWatcher(const ProcessExitWatcher&) = delete;
  ProcessExitWatcher& operator=(const ProcessExitWatcher&) = delete;

  // Watches the pid for one exit; again for a watched pid does nothing. A pid
  // of 0 or below, or one whose process has already ended, is not watched.
  void watch(std::int32_t pid);
  // Every exit read since the previous call; a later exit of a pid replaces
  // an earlier one.
  std::map<std::int32_t, core::ProcessExit> takeExits();
  // Whether the pid is watched now (registered, its exit not yet read).
  bool isWatching(std::int32_t pid) const;
  // False when the kernel gave no epoll set: then nothing is ever watched.
  bool isAvailable() const { return static_cast<bool>(epoll_); }

 private:
  void drain();

  std::function<core::Date()> clock_;
  core::UniqueFd epoll_;
  core::UniqueFd wake_;  // an eventfd that ends the drain thread
  mutable std::mutex mutex_;
  std::map<std::int32_t, int> watched_;  // pid -> its pidfd
  std::map<std::int32_t, core::ProcessExit> exits_;
  std::thread thread_;
};

}  // namespace ombrelith::projects
