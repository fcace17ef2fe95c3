#pragma once

// Looking back and ahead over daily history: the battery's capacity and
// charge cycles per calendar month, its cycle rate, the months until its
// capacity falls to a target, and the days until the startup disk is full.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/BatteryHistory.h"
#include "Core/Records/HistorySeries.h"

namespace ombrelith::core {

class LocalCalendar;

// One calendar month of the battery; identified by `month`.
struct BatteryMonth {
  Date month;                             // the start of the calendar month
  std::optional<double> capacityPercent;  // of the month's latest day that has one
  std::optional<std::int64_t> cycles;     // charge cycles counted in the month

  Date id() const { return month; }

  friend bool operator==(const BatteryMonth&, const BatteryMonth&) = default;
};
OMBRELITH_RECORD(BatteryMonth, month, capacityPercent, cycles);

// Days whose date is not a number have no place in time and are left out of
// every rule here.
struct BatteryHealthForecast {
  BatteryHealthForecast() = delete;

  static constexpr double daySeconds = 86'400;
  static constexpr double monthDays = 30.44;
  static constexpr double minimumCycleSpanDays = 14;     // for a cycle rate
  static constexpr double minimumCapacitySpanDays = 30;  // for a capacity trend
  static constexpr std::int64_t minimumCycles = 50;      // for the wear per cycle

  // Oldest first. The first month with counts reports the cycles within it;
  // each later one the cycles since the last count of the previous month
  // that had counts (0 after a counter reset). Months with neither a
  // capacity nor a count are left out.
  static std::vector<BatteryMonth> months(const std::vector<BatteryDay>& days, const LocalCalendar& calendar);

  // Cycles per month over at least 14 days of counts; not clamped.
  static std::optional<double> cyclesPerMonth(const std::vector<BatteryDay>& days);

  // By the capacity trend (least squares over at least 30 days): months
  // until the capacity falls to `target` percent; 0 when it already has.
  static std::optional<double> monthsUntil(double target, const std::vector<BatteryDay>& days);

  // By the wear per cycle and the cycle rate, from the last capacity and the
  // last cycle count of the list as given; needs 50 cycles or more.
  static std::optional<double> monthsUntilByCycles(double target, const std::vector<BatteryDay>& days);

  // The capacity trend, else the wear per cycle.
  static std::optional<double> estimate(double target, const std::vector<BatteryDay>& days);
};

struct DiskForecast {
  DiskForecast() = delete;

  static constexpr std::size_t minimumValues = 7;
  // Free space must fall at least this many bytes a day.
  static constexpr double minimumDailyFall = 100'000'000;

  // Days until the free space (daily averages, in day order) reaches 0 at
  // its least-squares rate; nothing with fewer than 7 values or a slower fall.
  static std::optional<double> daysUntilFull(const std::vector<DayValue>& values);
};

}  // namespace ombrelith::core
