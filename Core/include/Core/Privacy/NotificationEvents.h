#pragma once

// Notifications the system delivered to the user, as its log shows them, and
// the per-app rows with counts by hour of the day that the notifications card
// shows.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/StoreError.h"

namespace ombrelith::core {

class LocalCalendar;

// One delivered notification.
struct NotificationEvent {
  Date at;
  // The app's bundle identifier as the log writes it, or `website` for every
  // notification of the web notification centre, so that all websites count
  // as one app.
  std::string app;

  static constexpr std::string_view website = "_website";

  friend bool operator==(const NotificationEvent&, const NotificationEvent&) = default;
};
OMBRELITH_RECORD(NotificationEvent, at, app);

// What reading the notification log gave: the events found (possibly none),
// or nothing at all when the log could not be read.
struct NotificationLogReading {
  struct Read {
    std::vector<NotificationEvent> events;
    friend bool operator==(const Read&, const Read&) = default;
  };
  struct Unreadable {
    friend bool operator==(const Unreadable&, const Unreadable&) = default;
  };

  std::variant<Read, Unreadable> value;

  static NotificationLogReading read(std::vector<NotificationEvent> events) { return {Read{std::move(events)}}; }
  static NotificationLogReading unreadable() { return {Unreadable{}}; }

  // The events, or null when the log was unreadable.
  const std::vector<NotificationEvent>* events() const {
    const auto* r = std::get_if<Read>(&value);
    return r ? &r->events : nullptr;
  }

  friend bool operator==(const NotificationLogReading&, const NotificationLogReading&) = default;
};
OMBRELITH_RECORD(NotificationLogReading::Read, events);
OMBRELITH_RECORD(NotificationLogReading::Unreadable);
OMBRELITH_RECORD(NotificationLogReading, value);

// Counting notifications per app and per hour of the day.
struct NotificationStats {
  NotificationStats() = delete;

  static constexpr int hoursInDay = 24;

  // One app's notifications; identified in lists by `app`.
  struct AppRow {
    std::string app;
    std::int64_t count = 0;
    std::vector<std::int64_t> byHour;  // entry h: the events delivered in hour h of the day

    // The earliest hour among those with the most events; 0 when the list is
    // empty or every count is 0.
    int busiestHour() const;

    friend bool operator==(const AppRow&, const AppRow&) = default;
  };

  // The 24 hour counts of the events in the calendar's time zone.
  static std::vector<std::int64_t> byHour(const std::vector<NotificationEvent>& events,
                                          const LocalCalendar& calendar);

  // One row per distinct app, most events first; equal counts by app text in
  // code-point order.
  static std::vector<AppRow> apps(const std::vector<NotificationEvent>& events, const LocalCalendar& calendar);
};
OMBRELITH_RECORD(NotificationStats::AppRow, app, count, byHour);

// Reads the notifications delivered between two dates. It does not fail: a
// log that cannot be read is `unreadable`.
class NotificationLogSource {
 public:
  virtual ~NotificationLogSource() = default;
  virtual NotificationLogReading read(Date from, Date to) = 0;
};

// Where delivered notifications are kept, keyed by time and app.
class NotificationHistoryStore {
 public:
  // The first and the last stored time, both included.
  struct RecordedSpan {
    Date first;
    Date last;
    friend bool operator==(const RecordedSpan&, const RecordedSpan&) = default;
  };

  virtual ~NotificationHistoryStore() = default;

  // Stores the events; an event whose time and app are both stored already is
  // ignored. An empty list does nothing.
  virtual std::expected<void, StoreError> saveEvents(const std::vector<NotificationEvent>& events) = 0;
  // The events with from <= at < to, oldest first.
  virtual std::expected<std::vector<NotificationEvent>, StoreError> events(Date from, Date to) = 0;
  // Nothing when no event is stored.
  virtual std::expected<std::optional<RecordedSpan>, StoreError> recordedSpan() = 0;
};

}  // namespace ombrelith::core
