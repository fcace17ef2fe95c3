#pragma once

// How the battery is being charged, from recorded history: hours a day
// plugged in at full, the share of charging done while warm and how often the
// battery runs down below 10 %, with the advice that follows.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "Core/Foundation/Record.h"
#include "Core/Records/HistorySeries.h"

namespace ombrelith::core {

struct ChargingHabits {
  static constexpr std::int64_t minimumBuckets = 288;  // level points needed
  static constexpr double fullFrom = 95;               // percent that counts as full
  static constexpr double chargingRise = 0.5;          // points a bucket must gain to count as charging
  static constexpr double lowBelow = 10;               // percent under which the battery runs low
  static constexpr double onPowerBelow = 0.1;          // on-battery share under which a bucket was on power

  // Advice thresholds.
  static constexpr double fullHoursAdvice = 8;
  static constexpr double warmShareAdvice = 0.25;
  static constexpr std::int64_t lowRunsAdvice = 4;

  double fullHoursPerDay = 0;    // hours a day plugged in at 95 % or more
  double warmChargingShare = 0;  // 0 to 1: charging buckets in which the machine ran warm
  std::int64_t lowRuns = 0;      // runs of consecutive level points above 0 and below 10 %
  double days = 1;               // days the series covers, at least 1

  struct SitsAtFull {
    double hours = 0;
    friend bool operator==(const SitsAtFull&, const SitsAtFull&) = default;
  };
  struct ChargesWarm {
    double share = 0;
    friend bool operator==(const ChargesWarm&, const ChargesWarm&) = default;
  };
  struct RunsLow {
    std::int64_t times = 0;
    friend bool operator==(const RunsLow&, const RunsLow&) = default;
  };
  struct Fine {
    friend bool operator==(const Fine&, const Fine&) = default;
  };
  using Advice = std::variant<SitsAtFull, ChargesWarm, RunsLow, Fine>;

  // Series points: the level in percent (in time order), the bucket's share
  // of time on battery (0 to 1) and the temperature in °C; `bucket` is the
  // bucket length in seconds. Nothing with fewer than 288 level points.
  static std::optional<ChargingHabits> read(const std::vector<SeriesPoint>& level,
                                            const std::vector<SeriesPoint>& onBattery,
                                            const std::vector<SeriesPoint>& temperature, double bucket);

  // Never empty: the habits worth changing, or just Fine.
  std::vector<Advice> advice() const;

  friend bool operator==(const ChargingHabits&, const ChargingHabits&) = default;
};
OMBRELITH_RECORD(ChargingHabits::SitsAtFull, hours);
OMBRELITH_RECORD(ChargingHabits::ChargesWarm, share);
OMBRELITH_RECORD(ChargingHabits::RunsLow, times);
OMBRELITH_RECORD(ChargingHabits::Fine);
OMBRELITH_RECORD(ChargingHabits, fullHoursPerDay, warmChargingShare, lowRuns, days);

}  // namespace ombrelith::core
