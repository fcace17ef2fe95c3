#pragma once

// What a scan's producer thread and the stream's reader share: the events not
// read yet, how the scan ended, and the reader's wish to stop. The reader
// blocks in next() until an event arrives or the scan has ended.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "Core/Foundation/Date.h"
#include "Storage/StorageRecords.h"

namespace ombrelith::storage {

class ScanEventQueue {
 public:
  // Producer side. Events after the end are dropped.
  void push(StorageScanEvent event) {
    {
      std::lock_guard guard(lock_);
      if (ended_) return;
      events_.push_back(std::move(event));
    }
    changed_.notify_all();
  }
  void end(std::optional<StorageScanError> failure) {
    {
      std::lock_guard guard(lock_);
      ended_ = true;
      error_ = std::move(failure);
    }
    changed_.notify_all();
  }
  bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
  // Waits up to `pause`, cut short by a cancel.
  void pauseUnlessCancelled(core::Duration pause) {
    std::unique_lock guard(lock_);
    changed_.wait_for(guard, pause, [&] { return cancelled(); });
  }

  // Reader side.
  std::optional<StorageScanEvent> next() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return !events_.empty() || ended_; });
    if (events_.empty()) return std::nullopt;
    StorageScanEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
  }
  // How the scan failed, once every event has been read.
  std::optional<StorageScanError> error() const {
    std::lock_guard guard(lock_);
    return events_.empty() ? error_ : std::nullopt;
  }
  void cancel() {
    {
      std::lock_guard guard(lock_);
      cancelled_.store(true, std::memory_order_relaxed);
    }
    changed_.notify_all();
  }

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<StorageScanEvent> events_;
  bool ended_ = false;
  std::optional<StorageScanError> error_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace ombrelith::storage
