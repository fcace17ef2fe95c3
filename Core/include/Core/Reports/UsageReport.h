#pragma once

// The 7- or 30-day usage report: the figures the loader fills from history,
// the busiest hour of the span and the counted alerts and crashes. It reads
// nothing itself.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/HistorySeries.h"

namespace ombrelith::core {

class LocalCalendar;

struct UsageReport {
  enum class Period { week, month };

  struct Peak {
    Date start;  // start of the busiest hour
    double cpuPercent = 0;
    std::vector<AppTotal> apps;  // working hardest in that hour
    friend bool operator==(const Peak&, const Peak&) = default;
  };

  // A repeated text (an alert's title, an app's name) and how often it came.
  struct Count {
    std::string name;
    std::int64_t count = 0;
    friend bool operator==(const Count&, const Count&) = default;
  };

  struct HourAverage {
    Date start;
    double average = 0;
    friend bool operator==(const HourAverage&, const HourAverage&) = default;
  };

  Period period = Period::week;
  Date start;
  Date end;
  std::optional<std::string> mac;  // the computer's name for the heading
  double activeSeconds = 0;
  std::optional<double> previousActiveSeconds;  // the span of equal length before
  std::optional<double> averageCPU;             // percent
  std::optional<double> peakCPU;
  std::optional<double> averageMemoryPressure;
  std::optional<double> peakSwapBytes;
  double writtenBytes = 0;
  double networkBytes = 0;
  std::optional<double> averageSleepSeconds;  // a night
  std::optional<double> batteryHealthPercent;
  std::optional<double> onBatterySeconds;
  std::vector<DayValue> dailyCPU;
  std::optional<Peak> peak;
  std::vector<AppTotal> inFront;
  std::vector<AppTotal> byCPU;
  std::vector<AppTotal> byMemory;
  std::vector<AppTotal> byEnergy;
  std::vector<Count> alerts;
  std::vector<Count> crashes;

  static constexpr std::size_t listLength = 6;  // rows of each app list

  static constexpr std::int64_t days(Period period) { return period == Period::week ? 7 : 30; }

  // The relative change of time in use against the span before; absent
  // without a figure for it, or one under an hour.
  std::optional<double> activeChange() const;

  // The local clock hour with the highest mean of the points' averages; the
  // earlier hour on a tie. Absent without points.
  static std::optional<HourAverage> busiestHour(const std::vector<SeriesPoint>& cpu, const LocalCalendar& calendar);

  // One count per distinct text, most first, then by name in plain order.
  static std::vector<Count> counts(const std::vector<std::string>& texts);

  friend bool operator==(const UsageReport&, const UsageReport&) = default;
};
OMBRELITH_RECORD(UsageReport::Peak, start, cpuPercent, apps);
OMBRELITH_RECORD(UsageReport::Count, name, count);
OMBRELITH_RECORD(UsageReport::HourAverage, start, average);
OMBRELITH_RECORD(UsageReport, period, start, end, mac, activeSeconds, previousActiveSeconds, averageCPU, peakCPU,
                 averageMemoryPressure, peakSwapBytes, writtenBytes, networkBytes, averageSleepSeconds,
                 batteryHealthPercent, onBatterySeconds, dailyCPU, peak, inFront, byCPU, byMemory, byEnergy, alerts,
                 crashes);

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::UsageReport::Period> {
  using E = ombrelith::core::UsageReport::Period;
  static constexpr std::array<std::pair<E, std::string_view>, 2> values{{{E::week, "week"}, {E::month, "month"}}};
};
