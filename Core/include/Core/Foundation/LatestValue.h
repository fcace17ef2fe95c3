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
//
// A subscriber that has no thread to wait in next() (an interface model on
// the main thread) subscribes with a call-back instead. The call-back says
// "a value is waiting": it is made when a value arrives in the stream's empty
// mailbox, and once more when the producer finishes; the subscriber then
// reads with tryNext(). While a value waits unread, newer ones replace it
// without further calls, so a slow reader is told once and reads the newest.
// The call-back runs on the publisher's thread (on the subscriber's own,
// inside subscribe(), when a value is waiting already), while that publish
// goes on to the other subscribers: it must be cheap and must not block. A
// QObject model posts a queued call to itself and reads the stream there. A
// call may find nothing to read (a read in between took the value already).
// Once cancel() returns, or the stream is destroyed, no call is in progress
// on another thread and none follows.
//
// Large values are published as std::shared_ptr<const T>, so every
// subscriber shares the one immutable value instead of a copy each.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace ombrelith::core {

// A subscriber's call-back: a value is waiting in its stream (see above).
using LatestValueCallback = std::function<void()>;

namespace detail {

// The mailbox one subscriber reads from: at most one unread value.
template <class T>
struct LatestValueSlot {
  std::mutex mutex;
  std::condition_variable arrived;
  std::optional<T> unread;
  bool ended = false;      // the producer finished or the subscriber cancelled
  bool cancelled = false;  // the subscriber cancelled: no more call-backs
  // Both set before the slot is shared; `onArrival` is then changed only
  // under `calling`, which is recursive so the call-back may cancel its
  // own stream.
  bool wantsCalls = false;
  LatestValueCallback onArrival;
  std::recursive_mutex calling;

  void setCallBack(LatestValueCallback call) {
    wantsCalls = static_cast<bool>(call);
    onArrival = std::move(call);
  }

  // Leaves the value for the reader, replacing an unread one. True when the
  // subscriber is to be called back (the mailbox was empty).
  bool store(const T& value) {
    bool wasEmpty = false;
    {
      std::lock_guard lock(mutex);
      if (ended) return false;
      wasEmpty = !unread.has_value();
      unread = value;
    }
    arrived.notify_all();
    return wasEmpty;
  }

  // The producer's end. True when the subscriber is to be called back.
  bool close() {
    {
      std::lock_guard lock(mutex);
      if (ended) return false;
      ended = true;
    }
    arrived.notify_all();
    return true;
  }

  void put(const T& value) {
    if (store(value)) callBack();
  }

  void end() {
    if (close()) callBack();
  }

  // Tells the subscriber, unless it has cancelled. A copy of the call-back is
  // made, so that a cancel from within it does not destroy it mid-call.
  void callBack() {
    if (!wantsCalls) return;
    std::lock_guard serial(calling);
    if (!onArrival) return;
    {
      std::lock_guard lock(mutex);
      if (cancelled) return;
    }
    auto call = onArrival;
    call();
  }

  // The subscriber's cancel: waits for a call-back in progress on another
  // thread, then lets go of the call-back and what it holds.
  void cancel() {
    {
      std::lock_guard lock(mutex);
      ended = true;
      cancelled = true;
      unread.reset();
    }
    arrived.notify_all();
    if (!wantsCalls) return;
    std::lock_guard serial(calling);
    onArrival = nullptr;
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
    if (slot_) slot_->cancel();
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
  // one. After finish() the stream has ended at once. With `onArrival`, the
  // subscriber is called back as described at the top of this file; for a
  // value waiting already, before subscribe() returns.
  LatestValueStream<T> subscribe(LatestValueCallback onArrival = nullptr) {
    auto slot = std::make_shared<detail::LatestValueSlot<T>>();
    slot->setCallBack(std::move(onArrival));
    bool announce = false;
    {
      std::lock_guard lock(mutex_);
      if (finished_) {
        slot->ended = true;
      } else {
        if (latest_) slot->unread = latest_;
        slots_.push_back(slot);
      }
      announce = slot->ended || slot->unread.has_value();
    }
    if (announce) slot->callBack();
    return LatestValueStream<T>(std::move(slot));
  }

  // Hands the value to every subscriber, replacing what each has not read.
  // Call-backs are made after every subscriber has the value, outside the
  // broadcaster's lock, so one may subscribe or read.
  void publish(const T& value) {
    std::vector<std::shared_ptr<detail::LatestValueSlot<T>>> announce;
    {
      std::lock_guard lock(mutex_);
      if (finished_) return;
      latest_ = value;
      std::erase_if(slots_, [](const auto& slot) { return slot->isEnded(); });
      for (const auto& slot : slots_)
        if (slot->store(value) && slot->wantsCalls) announce.push_back(slot);
    }
    for (const auto& slot : announce) slot->callBack();
  }

  // Ends every stream; later publishes are dropped. Values not yet read are
  // still handed out.
  void finish() {
    std::vector<std::shared_ptr<detail::LatestValueSlot<T>>> ended;
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
      ended = std::move(slots_);
      slots_.clear();
    }
    for (const auto& slot : ended)
      if (slot->close()) slot->callBack();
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
