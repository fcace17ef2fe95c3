#pragma once

// How the machine sat on its chargers: per day, charger rating and charge
// condition, the seconds counted, the battery points gained and the power the
// adapter delivered. The history database keeps these and sums rows that
// share day, rating and condition.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/StoreError.h"

namespace ombrelith::core {

// The battery level at the start of a counted interval.
enum class ChargeBand : std::int64_t {
  low = 0,     // below 50 %
  middle = 1,  // 50 % up to but not including 80 %
  high = 2,    // 80 % and above
};

inline constexpr std::array<ChargeBand, 3> allChargeBands{ChargeBand::low, ChargeBand::middle, ChargeBand::high};

// The band of a battery level; a level that is not a number is `high`.
ChargeBand chargeBand(double percent);
// Nothing for raw values other than 0, 1 and 2.
std::optional<ChargeBand> chargeBandFromRaw(std::int64_t rawValue);

struct ChargeCondition {
  // Battery temperature from which the battery counts as warm, in °C.
  static constexpr double warmFrom = 35.0;
  // System load from which the machine counts as busy, in watts.
  static constexpr double busyFrom = 20.0;

  std::optional<ChargeBand> band;  // absent when the battery was not charging at the interval's end
  std::optional<bool> isWarm;      // absent when the reading carried no temperature
  bool isBusy = false;

  friend bool operator==(const ChargeCondition&, const ChargeCondition&) = default;
};
OMBRELITH_RECORD(ChargeCondition, band, isWarm, isBusy);

struct ChargerUse {
  Date day;                      // start of the day, in the caller's calendar
  std::int64_t ratingWatts = 0;  // the adapter's rating in whole watts
  ChargeCondition condition;
  double seconds = 0;
  // Battery points gained over intervals charging at both ends; negative
  // when the level fell while the system reported charging.
  double percentGained = 0;
  double deliveredWattSeconds = 0;  // integral of the adapter's delivered power
  double deliveredSeconds = 0;      // the span of intervals that had a delivered power reading
  std::optional<double> peakWatts;  // the highest delivered power seen

  friend bool operator==(const ChargerUse&, const ChargerUse&) = default;
};
OMBRELITH_RECORD(ChargerUse, day, ratingWatts, condition, seconds, percentGained, deliveredWattSeconds,
                 deliveredSeconds, peakWatts);

// The stored charger uses: the history database, or the simulated history.
class ChargerHistoryStore {
 public:
  virtual ~ChargerHistoryStore() = default;

  // The uses whose day lies at or after now minus `days` × 86,400 seconds
  // (below 1 counts as 1), ordered by day.
  virtual std::expected<std::vector<ChargerUse>, StoreError> chargerUses(std::int64_t days) = 0;
};

}  // namespace ombrelith::core
