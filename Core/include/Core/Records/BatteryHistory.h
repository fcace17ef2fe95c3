#pragma once

// Battery history as the stores answer it: one recorded day of the machine's
// own battery, the battery's use over a span with the apps that drew on it,
// and the level history of each accessory battery with what it says (when
// the accessory was last charged, how fast it drains, how long it lasts).
// Also the three store contracts that read and write these records; the
// history database fulfils them, the simulated histories too.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/HistorySeries.h"
#include "Core/Records/StoreError.h"
#include "Core/Records/SystemSample.h"

namespace ombrelith::core {

// One calendar day of the machine's own battery; identified by `day`.
struct BatteryDay {
  Date day;                                  // the start of the calendar day
  std::optional<double> maxCapacityPercent;  // the battery's health that day
  std::optional<std::int64_t> cycleCount;
  double minutesOnBattery = 0;

  Date id() const { return day; }

  friend bool operator==(const BatteryDay&, const BatteryDay&) = default;
};
OMBRELITH_RECORD(BatteryDay, day, maxCapacityPercent, cycleCount, minutesOnBattery);

// The battery's use over a span. Not stored.
struct BatteryUse {
  // The apps that drew most on the battery, largest first; each value is the
  // app's share (0 to 1) of all energy impact spent on battery in the span.
  std::vector<AppTotal> apps;
  double onBatterySeconds = 0;
  double drainedPercent = 0;  // percentage points lost while on battery

  friend bool operator==(const BatteryUse&, const BatteryUse&) = default;
};
OMBRELITH_RECORD(BatteryUse, apps, onBatterySeconds, drainedPercent);

// One recorded level of an accessory battery.
struct DeviceBatteryPoint {
  Date at;
  double percent = 0;  // 0 to 100

  friend bool operator==(const DeviceBatteryPoint&, const DeviceBatteryPoint&) = default;
};
OMBRELITH_RECORD(DeviceBatteryPoint, at, percent);

// What an accessory's level history says.
struct DeviceBatteryInsight {
  std::optional<Date> lastCharged;    // absent when no charge is seen
  std::optional<double> drainPerDay;  // points a day in the current discharge
  std::optional<double> daysLeft;     // until empty at that rate, from the last point

  // The insight of levels given oldest first. `now` takes no part: the days
  // left count from the last point.
  DeviceBatteryInsight(const std::vector<DeviceBatteryPoint>& points, Date now);

  friend bool operator==(const DeviceBatteryInsight&, const DeviceBatteryInsight&) = default;
};
OMBRELITH_RECORD(DeviceBatteryInsight, lastCharged, drainPerDay, daysLeft);

// The recorded levels of one accessory; identified by `id`.
struct DeviceBatteryHistory {
  std::string id;  // as in the accessory's PeripheralBattery reading
  std::string name;
  PeripheralBattery::Kind kind = PeripheralBattery::Kind::other;
  std::vector<DeviceBatteryPoint> points;  // oldest first

  DeviceBatteryInsight insight(Date now) const { return DeviceBatteryInsight(points, now); }

  friend bool operator==(const DeviceBatteryHistory&, const DeviceBatteryHistory&) = default;
};
OMBRELITH_RECORD(DeviceBatteryHistory, id, name, kind, points);

OMBRELITH_JSON_CODING(BatteryDay);

// Every call blocks until the store answers; callers run them on the store's
// executor, never on the interface thread.

class BatteryHistoryStore {
 public:
  virtual ~BatteryHistoryStore() = default;
  // The days whose start lies within the last `since` × 86,400 seconds
  // (below 1 counts as 1), ascending by day.
  virtual std::expected<std::vector<BatteryDay>, StoreError> batteryDays(std::int64_t since) = 0;
};

class DeviceBatteryStore {
 public:
  virtual ~DeviceBatteryStore() = default;
  // Records each reading's level for its accessory, stamped with `at` (whole
  // seconds). A store may drop readings that add nothing (the same level
  // within the hour); dropping is not a failure.
  virtual std::expected<void, StoreError> saveDeviceBatteries(const std::vector<PeripheralBattery>& readings,
                                                              Date at) = 0;
  // One history per accessory with levels within the last `from` × 86,400
  // seconds (below 1 counts as 1), points oldest first, ordered by name in
  // the Finder's order.
  virtual std::expected<std::vector<DeviceBatteryHistory>, StoreError> deviceBatteries(std::int64_t from) = 0;
};

class BatteryUseStore {
 public:
  virtual ~BatteryUseStore() = default;
  // The battery's use over the span from `from` (included) to `to`
  // (excluded); at most `limit` apps, none when it is 0 or negative.
  virtual std::expected<BatteryUse, StoreError> batteryUse(Date from, Date to, std::int64_t limit) = 0;
  // The start of the current stretch on battery before `at`; absent while
  // the latest records are on external power.
  virtual std::expected<std::optional<Date>, StoreError> onBatterySince(Date at) = 0;
};

}  // namespace ombrelith::core
