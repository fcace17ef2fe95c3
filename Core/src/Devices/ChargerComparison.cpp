/*
 * Summarises each charger's charging and compares chargers pair by pair. read groups the uses by
 * rating, chargerOf condenses each group into delivered watts and fill speeds, and cellsOf splits
 * the same group by charging condition. verdictOf then sets two chargers side by side only in
 * conditions both have met, so a charger used mostly on a nearly full battery is not judged
 * against one used mostly on an empty one. The groups hold pointers into the caller's list, which
 * are used only during the call.
 */
#include "Core/Devices/ChargerComparison.h"

#include <algorithm>
#include <map>

namespace ombrelith::core {

namespace {

// One charger's charging in one condition.
struct Tally {
  double seconds = 0;
  double percent = 0;
};

// Charging cells in the order their conditions were first met, so sums run
// in the same order every time.
using Cells = std::vector<std::pair<ChargeCondition, Tally>>;

// A use without a band was not spent charging, so it is skipped here and adds to no cell. The
// linear search keeps the order of first meeting, which a hash map would not.
Cells cellsOf(const std::vector<const ChargerUse*>& uses) {
  Cells cells;
  for (const ChargerUse* use : uses) {
    if (!use->condition.band) continue;
    auto cell = std::find_if(cells.begin(), cells.end(), [&](const auto& c) { return c.first == use->condition; });
    if (cell == cells.end()) cell = cells.insert(cells.end(), {use->condition, Tally{}});
    cell->second.seconds += use->seconds;
    cell->second.percent += use->percentGained;
  }
  return cells;
}

ChargerComparison::Charger chargerOf(std::int64_t rating, const std::vector<const ChargerUse*>& uses) {
  ChargerComparison::Charger charger;
  charger.ratingWatts = rating;
  double deliveredWattSeconds = 0;
  double deliveredSeconds = 0;
  std::map<ChargeBand, Tally> bands;
  for (const ChargerUse* use : uses) {
    // The peak is taken before the band check, so watts delivered while the battery was not
    // charging count towards it. The averages below cover charging time only.
    if (use->peakWatts)
      charger.peakDeliveredWatts = std::max(charger.peakDeliveredWatts.value_or(*use->peakWatts), *use->peakWatts);
    if (!use->condition.band) continue;
    charger.chargingSeconds += use->seconds;
    deliveredWattSeconds += use->deliveredWattSeconds;
    deliveredSeconds += use->deliveredSeconds;
    Tally& band = bands[*use->condition.band];
    band.seconds += use->seconds;
    band.percent += use->percentGained;
  }
  // Divides by the time that had a delivered reading, not by all charging time, since time without
  // one would pull the average down.
  if (deliveredSeconds > 0) charger.averageDeliveredWatts = deliveredWattSeconds / deliveredSeconds;
  // Percent per hour: 10 percent gained in 1200 seconds gives 30. A band with too little time gets
  // no entry at all rather than a shaky speed.
  for (const auto& [band, tally] : bands)
    if (tally.seconds >= ChargerComparison::minimumBandSeconds)
      charger.fillSpeed[band] = tally.percent / tally.seconds * 3600;
  return charger;
}

ChargerComparison::Verdict verdictOf(std::int64_t a, const Cells& cellsA, std::int64_t b, const Cells& cellsB) {
  double matched = 0, weightedA = 0, weightedB = 0, percentA = 0, percentB = 0;
  for (const auto& [condition, tallyA] : cellsA) {
    const auto cellB = std::find_if(cellsB.begin(), cellsB.end(), [&](const auto& c) { return c.first == condition; });
    if (cellB == cellsB.end()) continue;
    const Tally& tallyB = cellB->second;
    if (tallyA.seconds < ChargerComparison::minimumCellSeconds ||
        tallyB.seconds < ChargerComparison::minimumCellSeconds)
      continue;
    // Both speeds get the same weight, the shorter of the two times. If A gained 20 percent in
    // 1800 s and B 10 percent in 1200 s, the speeds are 40 and 30 per hour, m is 1200, the sums
    // are 48000 and 36000, and the ratio is 1.33.
    const double m = std::min(tallyA.seconds, tallyB.seconds);
    matched += m;
    weightedA += tallyA.percent / tallyA.seconds * 3600 * m;
    weightedB += tallyB.percent / tallyB.seconds * 3600 * m;
    percentA += tallyA.percent;
    percentB += tallyB.percent;
  }
  // Both sums must be above 0 before the division below; percentGained can be negative, so a sum
  // can be too.
  if (matched >= ChargerComparison::minimumMatchedSeconds && percentA >= ChargerComparison::minimumMatchedPercent &&
      percentB >= ChargerComparison::minimumMatchedPercent && weightedA > 0 && weightedB > 0) {
    const double ratio = std::max(weightedA, weightedB) / std::min(weightedA, weightedB);
    if (ratio >= ChargerComparison::clearDifference) {
      if (weightedB >= weightedA) return ChargerComparison::Faster{b, a, ratio, matched};
      return ChargerComparison::Faster{a, b, ratio, matched};
    }
    return ChargerComparison::AboutTheSame{a, b, matched};
  }
  return ChargerComparison::TooLittle{a, b, matched};
}

}  // namespace

ChargerComparison ChargerComparison::read(const std::vector<ChargerUse>& uses) {
  // Highest rating first; each rating's uses keep their input order.
  std::map<std::int64_t, std::vector<const ChargerUse*>, std::greater<>> byRating;
  for (const auto& use : uses) byRating[use.ratingWatts].push_back(&use);

  ChargerComparison comparison;
  std::vector<std::pair<std::int64_t, Cells>> cells;
  for (const auto& [rating, ratingUses] : byRating) {
    comparison.chargers.push_back(chargerOf(rating, ratingUses));
    cells.emplace_back(rating, cellsOf(ratingUses));
  }
  // Each pair is compared once. Ratings run from high to low, so a is the higher-rated charger
  // when verdictOf is called.
  for (std::size_t i = 0; i < cells.size(); ++i)
    for (std::size_t j = i + 1; j < cells.size(); ++j)
      comparison.verdicts.push_back(verdictOf(cells[i].first, cells[i].second, cells[j].first, cells[j].second));

  for (const auto& use : uses)
    if (!comparison.since || use.day < *comparison.since) comparison.since = use.day;
  return comparison;
}

}  // namespace ombrelith::core
