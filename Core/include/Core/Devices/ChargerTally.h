#pragma once

// Turns the stream of battery readings into charger uses. The history
// database feeds it every recorded snapshot in time order, drains it with
// each minute it writes and gives a failed write's uses back with restore().
// A plain value without locking: its one owner calls it from one executor.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Core/Devices/ChargerUse.h"
#include "Core/Foundation/Date.h"
#include "Core/Records/SystemSample.h"

namespace ombrelith::core {

class LocalCalendar;

class ChargerTally {
 public:
  // Readings further apart than this are not counted.
  static constexpr double longestCountedInterval = 60.0;

  bool hasUnsaved() const { return !unsaved_.empty(); }

  // Counts the interval since the previous qualifying reading. A reading
  // qualifies on the power adapter with a rating of at least 1 W that is
  // finite and fits a 64-bit integer once rounded; any other reading (or
  // none) forgets the previous one. The interval is counted when the rating
  // is unchanged and it lasted more than 0 and at most 60 seconds, to the
  // day of `at` in the calendar.
  void add(const std::optional<BatteryStats>& battery, Date at, const LocalCalendar& calendar);

  // Every unsaved use, in no particular order; the previous reading stays,
  // so an interval that straddles a save lands in the next batch.
  std::vector<ChargerUse> drain();

  // Merges uses back (after a failed write): amounts add up and the larger
  // peak stays.
  void restore(const std::vector<ChargerUse>& uses);

 private:
  struct Key {
    Date day;
    std::int64_t rating = 0;
    ChargeCondition condition;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  struct Moment {
    Date at;
    double percent = 0;
    std::int64_t rating = 0;
    bool isCharging = false;
  };

  ChargerUse& useFor(const Key& key);

  std::unordered_map<Key, ChargerUse, KeyHash> unsaved_;
  std::optional<Moment> last_;
};

}  // namespace ombrelith::core
