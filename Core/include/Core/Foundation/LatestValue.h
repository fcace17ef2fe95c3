#pragma once

// A stream that hands each subscriber only the newest value it has not read
// yet. A subscriber that falls behind never sees a backlog: a value that
// arrives before the previous one was read replaces it. A new subscriber
// receives the most recent value at once when there is one.
//
// LatestValueBroadcaster is the producer's end; every subscribe() gives a
// LatestValueStream, the subscriber's end. Destroying or cancelling a stream
// ends its subscription, and the broadcaster forgets it on its next publish.
// Both ends are safe to use from any thread.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace ombrelith::core {

namespace detail {

// The mailbox one subscriber reads from: at most one unread value.
template <class T>
struct LatestValueSlot {
  std::mutex mutex;
  std::condition_variable arrived;
  std::optional<T> unread;
  bool ended = false;  // the producer finished or the subscriber cancelled

  void put(const T& value) {
    {
      std::lock_guard lock(mutex);
      if (ended) return;
      unread = value;
    }
    arrived.notify_all();
  }

  void end() {
    {
      std::lock_guard lock(mutex);
      ended = true;
    }
    arrived.notify_all();
  }

  bool isEnded() {
    std::lock_guard lock(mutex);
    return ended;
  }
};

}  // namespace detail

template <class T>
class LatestValueStream {
 public:
  // A stream that has ended already: next() answers nothing at once.
  LatestValueStream() = default;
  explicit LatestValueStream(std::shared_ptr<detail::LatestValueSlot<T>> slot) : slot_(std::move(slot)) {}

  LatestValueStream(LatestValueStream&&) noexcept = default;
  LatestValueStream& operator=(LatestValueStream&& other) noexcept {
    if (this != &other) {
      cancel();
      slot_ = std::move(other.slot_);
    }
    return *this;
  }
  LatestValueStream(const LatestValueStream&) = delete;
  LatestValueStream& operator=(const LatestValueStream&) = delete;

  ~LatestValueStream() { cancel(); }

  // Waits for the next unread value. Nothing when the stream has ended (the
  // producer finished, or cancel() was called, also from another thread);
  // a value that arrived before the end is still handed out first, unless
  // the subscriber cancelled.
  std::optional<T> next() {
    if (!slot_) return std::nullopt;
    std::unique_lock lock(slot_->mutex);
    slot_->arrived.wait(lock, [&] { return slot_->unread.has_value() || slot_->ended; });
    return take();
  }

  // Like next(), but gives up after `timeout` with nothing.
  template <class Rep, class Period>
  std::optional<T> next(std::chrono::duration<Rep, Period> timeout) {
    if (!slot_) return std::nullopt;
    std::unique_lock lock(slot_->mutex);
    slot_->arrived.wait_for(lock, timeout, [&] { return slot_->unread.has_value() || slot_->ended; });
    return take();
  }

  // The unread value if there is one, without waiting.
  std::optional<T> tryNext() {
    if (!slot_) return std::nullopt;
    std::lock_guard lock(slot_->mutex);
    return take();
  }

  // Ends the subscription: a waiting next() returns nothing and the unread
  // value is dropped.
  void cancel() {
    if (!slot_) return;
    {
      std::lock_guard lock(slot_->mutex);
      slot_->ended = true;
      slot_->unread.reset();
    }
    slot_->arrived.notify_all();
  }

  // True once the stream will hand out nothing more.
  bool isEnded() const {
    if (!slot_) return true;
    std::lock_guard lock(slot_->mutex);
    return slot_->ended && !slot_->unread;
  }

 private:
  // Called with the slot's mutex held.
  std::optional<T> take() {
    std::optional<T> out = std::move(slot_->unread);
    slot_->unread.reset();
    return out;
  }

  std::shared_ptr<detail::LatestValueSlot<T>> slot_;
};

template <class T>
class LatestValueBroadcaster {
 public:
  LatestValueBroadcaster() = default;
  LatestValueBroadcaster(const LatestValueBroadcaster&) = delete;
  LatestValueBroadcaster& operator=(const LatestValueBroadcaster&) = delete;

  // Ends every subscriber's stream.
  ~LatestValueBroadcaster() { finish(); }

  // A new subscriber; it finds the most recent value waiting when there is
  // one. After finish() the stream has ended at once.
  LatestValueStream<T> subscribe() {
    auto slot = std::make_shared<detail::LatestValueSlot<T>>();
    std::lock_guard lock(mutex_);
    if (finished_) {
      slot->ended = true;
    } else {
      if (latest_) slot->unread = latest_;
      slots_.push_back(slot);
    }
    return LatestValueStream<T>(std::move(slot));
  }

  // Hands the value to every subscriber, replacing what each has not read.
  void publish(const T& value) {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    latest_ = value;
    std::erase_if(slots_, [](const auto& slot) { return slot->isEnded(); });
    for (const auto& slot : slots_) slot->put(value);
  }

  // Ends every stream; later publishes are dropped. Values not yet read are
  // still handed out.
  void finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    for (const auto& slot : slots_) slot->end();
    slots_.clear();
  }

  // The most recent value published, if any.
  std::optional<T> latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
  }

  // Subscribers whose streams have not ended.
  std::size_t subscriberCount() const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& slot : slots_)
      if (!slot->isEnded()) ++count;
    return count;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<T> latest_;
  std::vector<std::shared_ptr<detail::LatestValueSlot<T>>> slots_;
  bool finished_ = false;
};

}  // namespace ombrelith::core
