#pragma once

// Which of the chargers used fills this machine's battery faster, judged on
// the stored charger uses and only between like situations (the same level
// band, warm flag and busy flag). Computed on demand; never stored.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "Core/Devices/ChargerUse.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct ChargerComparison {
  // Charging seconds a band needs before a charger's fill speed in it is given.
  static constexpr double minimumBandSeconds = 600;
  // Charging seconds each charger needs in a condition before it is compared.
  static constexpr double minimumCellSeconds = 900;
  // Matched seconds a pair needs before any verdict but tooLittle.
  static constexpr double minimumMatchedSeconds = 3600;
  // Percentage points each charger must have gained in the matched conditions.
  static constexpr double minimumMatchedPercent = 20;
  // Ratio of fill speeds from which one charger counts as faster.
  static constexpr double clearDifference = 1.15;

  struct Charger {
    std::int64_t ratingWatts = 0;
    double chargingSeconds = 0;                   // while the battery was charging
    std::optional<double> averageDeliveredWatts;  // while charging, when any delivered power was read
    std::optional<double> peakDeliveredWatts;     // over every use of the rating
    std::map<ChargeBand, double> fillSpeed;       // points per hour, bands with enough charging only

    std::int64_t id() const { return ratingWatts; }

    friend bool operator==(const Charger&, const Charger&) = default;
  };

  struct Faster {
    std::int64_t faster = 0;
    std::int64_t slower = 0;
    double ratio = 0;
    double matchedSeconds = 0;
    friend bool operator==(const Faster&, const Faster&) = default;
  };
  struct AboutTheSame {
    std::int64_t first = 0;
    std::int64_t second = 0;
    double matchedSeconds = 0;
    friend bool operator==(const AboutTheSame&, const AboutTheSame&) = default;
  };
  struct TooLittle {
    std::int64_t first = 0;
    std::int64_t second = 0;
    double matchedSeconds = 0;
    friend bool operator==(const TooLittle&, const TooLittle&) = default;
  };
  using Verdict = std::variant<Faster, AboutTheSame, TooLittle>;

  std::vector<Charger> chargers;  // highest rating first
  std::vector<Verdict> verdicts;  // one per pair, (0,1), (0,2)... (1,2)...
  std::optional<Date> since;      // the earliest day among the uses

  // Uses in any order.
  static ChargerComparison read(const std::vector<ChargerUse>& uses);

  friend bool operator==(const ChargerComparison&, const ChargerComparison&) = default;
};
OMBRELITH_RECORD(ChargerComparison::Charger, ratingWatts, chargingSeconds, averageDeliveredWatts, peakDeliveredWatts,
                 fillSpeed);
OMBRELITH_RECORD(ChargerComparison::Faster, faster, slower, ratio, matchedSeconds);
OMBRELITH_RECORD(ChargerComparison::AboutTheSame, first, second, matchedSeconds);
OMBRELITH_RECORD(ChargerComparison::TooLittle, first, second, matchedSeconds);
OMBRELITH_RECORD(ChargerComparison, chargers, verdicts, since);

}  // namespace ombrelith::core
