/*
 * Turns a stream of battery readings into time, gain and delivered energy per day, charger rating
 * and charging condition. add measures the interval between the previous reading, kept in last_,
 * and the current one, and books it in unsaved_. drain hands the booked uses over and empties the
 * tally, while restore adds uses back onto whatever has been booked since.
 */
#include "Core/Devices/ChargerTally.h"

#include <algorithm>
#include <cmath>

#include "Core/Foundation/Hashing.h"
#include "Core/Foundation/LocalCalendar.h"

namespace ombrelith::core {

namespace {

// The adapter's rating in whole watts, halves away from zero. Nothing for a
// rating under 1 W, one that is not a number or infinite, and one too large
// for a 64-bit integer: such a reading cannot name a charger.
std::optional<std::int64_t> wholeRating(double watts) {
  // Written as a negated comparison so that NaN is refused too. The test comes before rounding, so
  // 0.7 is refused and does not become 1.
  if (!(watts >= 1) || !std::isfinite(watts)) return std::nullopt;
  const double rounded = std::round(watts);
  // Converting a double outside the integer's range is undefined behaviour, so the limit is
  // checked before the cast.
  if (!(rounded < 9223372036854775808.0)) return std::nullopt;  // 2^63
  return static_cast<std::int64_t>(rounded);
}

void mergePeak(std::optional<double>& peak, const std::optional<double>& other) {
  if (!other) return;
  peak = peak ? std::max(*peak, *other) : *other;
}

}  // namespace

std::size_t ChargerTally::KeyHash::operator()(const Key& k) const { return hashFields(k.day, k.rating, k.condition); }

// The key's fields are copied into a new use because drain returns the values without their keys.
ChargerUse& ChargerTally::useFor(const Key& key) {
  auto [it, inserted] = unsaved_.try_emplace(key);
  if (inserted) {
    it->second.day = key.day;
    it->second.ratingWatts = key.rating;
    it->second.condition = key.condition;
  }
  return it->second;
}

void ChargerTally::add(const std::optional<BatteryStats>& battery, Date at, const LocalCalendar& calendar) {
  std::optional<std::int64_t> rating;
  if (battery && battery->source == BatteryStats::PowerSource::ac && battery->adapterWatts)
    rating = wholeRating(*battery->adapterWatts);
  // Forgetting the last reading keeps the time off the charger from being counted once a rating is
  // seen again.
  if (!rating) {
    last_.reset();
    return;
  }

  if (last_ && last_->rating == *rating) {
    const double since = referenceSeconds(at) - referenceSeconds(last_->at);
    // A clock set back, a repeated time or a long gap between readings books nothing; the reading
    // still becomes the new starting point below.
    if (since > 0 && since <= longestCountedInterval) {
      ChargeCondition condition;
      // The band comes from the level at the start of the interval, while charging, warmth and
      // load come from its end.
      if (battery->isCharging) condition.band = chargeBand(last_->percent);
      if (battery->temperatureCelsius) condition.isWarm = *battery->temperatureCelsius >= ChargeCondition::warmFrom;
      condition.isBusy = battery->systemLoadWatts && *battery->systemLoadWatts >= ChargeCondition::busyFrom;

      // The whole interval belongs to the later reading's day.
      ChargerUse& use = useFor(Key{calendar.startOfDay(at), *rating, condition});
      use.seconds += since;
      // Gain needs charging at both ends, but the seconds above are booked either way. A level
      // that fell while charging counts as a negative gain.
      if (battery->isCharging && last_->isCharging) use.percentGained += battery->percent - last_->percent;
      if (battery->adapterInputWatts && *battery->adapterInputWatts > 0) {
        const double input = *battery->adapterInputWatts;
        use.deliveredWattSeconds += input * since;
        use.deliveredSeconds += since;
        use.peakWatts = std::max(input, use.peakWatts.value_or(0));
      }
    }
  }
  // Stored last, because the interval above is measured from the old value.
  last_ = Moment{at, battery->percent, *rating, battery->isCharging};
}

// last_ is kept, so the next reading still continues the interval that was open when the uses were
// taken.
std::vector<ChargerUse> ChargerTally::drain() {
  std::vector<ChargerUse> uses;
  uses.reserve(unsaved_.size());
  for (auto& [key, use] : unsaved_) uses.push_back(std::move(use));
  unsaved_.clear();
  return uses;
}

void ChargerTally::restore(const std::vector<ChargerUse>& uses) {
  for (const auto& given : uses) {
    ChargerUse& use = useFor(Key{given.day, given.ratingWatts, given.condition});
    use.seconds += given.seconds;
    use.percentGained += given.percentGained;
    use.deliveredWattSeconds += given.deliveredWattSeconds;
    use.deliveredSeconds += given.deliveredSeconds;
    mergePeak(use.peakWatts, given.peakWatts);
  }
}

}  // namespace ombrelith::core
