#pragma once

// Demonstration activity: unlocks, the notification log, the sensor reader,
// and the notification and sensor history both simulated history stores
// answer. Every time is counted back from the moment of the call or from the
// start of the day that holds a reference date, so the demonstration always
// shows recent activity; nothing is random.

#include <optional>
#include <set>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Privacy/NotificationEvents.h"
#include "Core/Privacy/SensorChanges.h"
#include "Core/Privacy/Unlocks.h"

namespace ombrelith::simulated {

// Ten unlocks of the last week, one failed password just before the password
// unlock, seven days covered.
class SimulatedUnlocks final : public core::UnlockHistorySource {
 public:
  core::UnlockReading unlocks(core::Date now) override;
};

// An empty log that reads fine: the demonstration's notifications come from
// the notification history.
class SimulatedNotificationLog final : public core::NotificationLogSource {
 public:
  core::NotificationLogReading read(core::Date, core::Date) override { return core::NotificationLogReading::read({}); }
};

// Nothing in use and nothing recorded (an empty list, not an unread one).
class SimulatedSensorActivity final : public core::SensorActivitySource {
 public:
  std::set<core::PrivacySensor> sensorsInUse() override { return {}; }
  std::optional<std::vector<core::SensorChange>> read(core::Date, core::Date) override {
    return std::vector<core::SensorChange>{};
  }
};

namespace SimulatedActivityHistory {

// The daily notification pattern over the day holding `to` and the 20 days
// before it, kept where from <= at < to, earliest first.
std::vector<core::NotificationEvent> notifications(core::Date from, core::Date to, const core::LocalCalendar& calendar);

// The 21 days before `now` up to `now`.
core::NotificationHistoryStore::RecordedSpan notificationSpan(core::Date now);

// The twelve sensor changes of the two days before the day holding
// `reference` and of that day, in time order.
std::vector<core::SensorChange> sensorPattern(core::Date reference, const core::LocalCalendar& calendar);

// The change in force at `from` (when one is), then those with
// from <= at < to; the pattern is laid out around `to`.
std::vector<core::SensorChange> sensorChanges(core::Date from, core::Date to, const core::LocalCalendar& calendar);

// The last change of the pattern laid out around `now` that is not later
// than `now`.
std::optional<core::SensorChange> latestSensorChange(core::Date now, const core::LocalCalendar& calendar);

}  // namespace SimulatedActivityHistory

}  // namespace ombrelith::simulated
