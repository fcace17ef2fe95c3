#pragma once

// The shared vocabulary of recorded figures: the metrics every history table,
// chart and export names, the ranges charts cover, the retention choices of
// the history database and the three-level status cards and badges show.

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"

namespace ombrelith::core {

// The 21 recorded metrics. The case order is fixed: every table, chart and
// export that walks all metrics keeps it. The first nine also exist per app
// and per process; the rest exist only for the whole machine.
enum class Metric {
  cpu,
  memory,
  energy,
  diskRead,
  diskWrite,
  netIn,
  netOut,
  gpu,
  energyImpact,
  cpuTemperature,
  gpuTemperature,
  fanSpeed,
  thermalPressure,
  batteryLevel,
  memoryPressure,
  swapUsed,
  diskFree,
  onBattery,
  powerDraw,
  batteryTempCharging,
  batteryTempInUse,
};

// The chart ranges of the history, each a fixed count of seconds (a year is
// 365 days, whatever the calendar says).
enum class HistoryRange { h12, h24, d7, d30, d90, y1 };

// Three levels, ordered normal < elevated < critical by case order.
enum class MetricStatus { normal, elevated, critical };

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::Metric> {
  using M = ombrelith::core::Metric;
  static constexpr std::array<std::pair<M, std::string_view>, 21> values{{
      {M::cpu, "cpu"},
      {M::memory, "memory"},
      {M::energy, "energy"},
      {M::diskRead, "diskRead"},
      {M::diskWrite, "diskWrite"},
      {M::netIn, "netIn"},
      {M::netOut, "netOut"},
      {M::gpu, "gpu"},
      {M::energyImpact, "energyImpact"},
      {M::cpuTemperature, "cpuTemperature"},
      {M::gpuTemperature, "gpuTemperature"},
      {M::fanSpeed, "fanSpeed"},
      {M::thermalPressure, "thermalPressure"},
      {M::batteryLevel, "batteryLevel"},
      {M::memoryPressure, "memoryPressure"},
      {M::swapUsed, "swapUsed"},
      {M::diskFree, "diskFree"},
      {M::onBattery, "onBattery"},
      {M::powerDraw, "powerDraw"},
      {M::batteryTempCharging, "batteryTempCharging"},
      {M::batteryTempInUse, "batteryTempInUse"},
  }};
};

template <>
struct ombrelith::core::EnumCases<ombrelith::core::HistoryRange> {
  using R = ombrelith::core::HistoryRange;
  static constexpr std::array<std::pair<R, std::string_view>, 6> values{
      {{R::h12, "h12"}, {R::h24, "h24"}, {R::d7, "d7"}, {R::d30, "d30"}, {R::d90, "d90"}, {R::y1, "y1"}}};
};

template <>
struct ombrelith::core::EnumCases<ombrelith::core::MetricStatus> {
  using S = ombrelith::core::MetricStatus;
  static constexpr std::array<std::pair<S, std::string_view>, 3> values{
      {{S::normal, "normal"}, {S::elevated, "elevated"}, {S::critical, "critical"}}};
};

namespace ombrelith::core {

// ---- Metric ----------------------------------------------------------------
// The text form (toString/fromString, JSON) is the case name; allCases<Metric>()
// lists the cases in their fixed order.

// The localized title, looked up afresh on every call.
std::string title(Metric metric);

// The CSV column title with its unit; never localized.
std::string_view csvName(Metric metric);

// True for the twelve metrics that exist only for the whole machine.
constexpr bool isSystemOnly(Metric metric) { return metric >= Metric::cpuTemperature; }

// ---- HistoryRange ------------------------------------------------------------

// The range's stable identifier: its case name.
constexpr std::string_view id(HistoryRange range) { return toString(range); }

// The localized short label ("24 h"), looked up afresh on every call.
std::string label(HistoryRange range);

// The span the range covers.
constexpr Duration duration(HistoryRange range) {
  using std::chrono::seconds;
  switch (range) {
    case HistoryRange::h12: return seconds(43'200);
    case HistoryRange::h24: return seconds(86'400);
    case HistoryRange::d7: return seconds(604'800);
    case HistoryRange::d30: return seconds(2'592'000);
    case HistoryRange::d90: return seconds(7'776'000);
    case HistoryRange::y1: return seconds(31'536'000);
  }
  return seconds(0);
}

// ---- HistoryRetention ----------------------------------------------------------

// The retention periods the history database offers, in days.
struct HistoryRetention {
  static constexpr std::array<int, 5> choices{7, 14, 30, 90, 365};
  static constexpr int defaultDays = 365;
};

// ---- MetricStatus --------------------------------------------------------------
// Comparisons (<, <=, >=, >) follow the case order.

// The localized title ("Normal", "Elevated", "Critical"), resolved once per
// level on first use and kept for the rest of the run.
const std::string& title(MetricStatus status);

// 85 % or more is critical, 50 % or more elevated; anything else (also NaN)
// is normal.
MetricStatus metricStatusForCPUPercent(double cpuPercent);

// A free share below 0.05 is critical, below 0.1 elevated; anything else
// (also NaN) is normal.
MetricStatus metricStatusForDiskFreeFraction(double diskFreeFraction);

}  // namespace ombrelith::core
