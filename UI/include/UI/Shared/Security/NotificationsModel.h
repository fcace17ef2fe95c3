#pragma once

// Which apps sent notifications: the system log keeps them only about a
// day, so from time to time a catch-up copies the new ones (app and time,
// never content) into the notification history. The snapshot loop asks
// observe() once per snapshot (the first catch-up 300 seconds after the
// first snapshot, then one 3 hours after each attempt began); the card asks
// catchUpIfDue() when it is shown. Everything here is touched on the
// interface thread; the log and the store are read through the runner and
// the results come back to the interface thread.

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "Core/Foundation/Date.h"

namespace ombrelith::core {
class NotificationLogSource;
class NotificationHistoryStore;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class NotificationsModel final : public QObject {
  Q_OBJECT

 public:
  static constexpr double firstCatchUpAfterSeconds = 300;
  static constexpr double catchUpEverySeconds = 10'800;
  static constexpr double cardCatchUpAfterSeconds = 300;
  // Each window reaches back over the end of the last one by this much.
  static constexpr double overlapSeconds = 120;
  static constexpr double readBackSeconds = 172'800;

  using Store = std::shared_ptr<core::NotificationHistoryStore>;
  // Runs one blocking read-and-save off the interface thread.
  using Runner = std::function<void(std::function<void()>)>;
  // Called on the interface thread when a catch-up asked for has ended (at
  // once when none ran).
  using Done = std::function<void()>;

  explicit NotificationsModel(std::shared_ptr<core::NotificationLogSource> source, QObject* parent = nullptr);

  // Where the blocking calls run; the global thread pool unless replaced.
  void setRunner(Runner runner) { runner_ = std::move(runner); }

  const std::shared_ptr<core::NotificationLogSource>& source() const { return source_; }
  // A new log to read: the notice goes and the next catch-up measures from
  // the first snapshot again, reading from the newest stored notification.
  void useSource(std::shared_ptr<core::NotificationLogSource> source);

  // The last read found the log unreadable.
  bool unreadable() const { return unreadable_; }
  const std::optional<core::Date>& started() const { return started_; }
  const std::optional<core::Date>& lastAttempt() const { return lastAttempt_; }
  const std::optional<core::Date>& readThrough() const { return readThrough_; }
  bool isReading() const { return reading_; }

  // A snapshot at `now`: starts a catch-up when one is due. Without a store
  // it does nothing at all.
  void observe(core::Date now, Store store);
  // Catches up unless the last attempt began less than 300 seconds ago.
  void catchUpIfDue(core::Date now, Store store, Done done = {});
  // Reads the log from shortly before where the last saved window ended (at
  // most two days back) to `now` and saves what it found. While one runs,
  // another returns at once.
  void catchUp(core::Date now, Store store, Done done = {});

 signals:
  void unreadableChanged();

 private:
  void setUnreadable(bool unreadable);

  bool unreadable_ = false;
  std::shared_ptr<core::NotificationLogSource> source_;
  std::optional<core::Date> started_;
  std::optional<core::Date> lastAttempt_;
  std::optional<core::Date> readThrough_;
  bool reading_ = false;
  Runner runner_;
};

}  // namespace ombrelith::ui
