/*
 * Checks how successive battery readings are turned into charger uses, keyed by day, rating and
 * charging condition. Each reading is compared with the remembered one, and the interval between
 * them is counted if both qualify, the rating is unchanged and the gap is within limits. What was
 * counted stays unsaved until drain hands it over, and restore puts it back after a failed write.
 * The order of the add calls matters, because the remembered reading outlives a drain.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Core/Devices/ChargerTally.h"
#include "Core/Foundation/LocalCalendar.h"

namespace ombrelith::core {
namespace charger_tally_tests {

// Built once on first use and shared by the tests. The fixed time zone keeps the day boundaries
// the same on every machine.
const LocalCalendar& calendar() {
  static const LocalCalendar c("Europe/Berlin");
  return c;
}

Date at(int hour, int minute, int second, int day = 9) { return calendar().date(2026, 3, day, hour, minute, second); }
Date plus(Date d, double seconds) { return dateFromReference(referenceSeconds(d) + seconds); }

// The defaults describe a reading that qualifies: charging at 60 % from a 96 W adapter. A case
// therefore names only the fields it changes, and an absent optional stands for a value that was
// not measured.
struct Reading {
  double percent = 60;
  bool charging = true;
  std::optional<double> adapter = 96;
  std::optional<double> temperature;
  std::optional<double> load;
  std::optional<double> input;
  BatteryStats::PowerSource source = BatteryStats::PowerSource::ac;

  BatteryStats stats() const {
    BatteryStats b;
    b.percent = percent;
    b.isCharging = charging;
    b.source = source;
    b.adapterWatts = adapter;
    b.temperatureCelsius = temperature;
    b.systemLoadWatts = load;
    b.adapterInputWatts = input;
    return b;
  }
};

// Feeds readings `step` seconds apart and drains what they counted.
std::vector<ChargerUse> tally(const std::vector<std::optional<Reading>>& readings, double step = 10,
                              Date start = at(12, 0, 0)) {
  // A list of n readings gives at most n - 1 intervals, since the first one can only be
  // remembered. An empty entry is passed on as no battery, and a step of 0 or below makes time
  // stand still or run backwards.
  ChargerTally t;
  for (std::size_t i = 0; i < readings.size(); ++i) {
    std::optional<BatteryStats> b;
    if (readings[i]) b = readings[i]->stats();
    t.add(b, plus(start, step * static_cast<double>(i)), calendar());
  }
  return t.drain();
}

// Adds up over all uses, so the result does not depend on how the intervals were split among keys.
double countedSeconds(const std::vector<ChargerUse>& uses) {
  double s = 0;
  for (const auto& u : uses) s += u.seconds;
  return s;
}

TEST(ChargerTally, ReadingsThatFailTheGateForgetThePreviousOne) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::optional<Reading> bad;
  };
  // The rating is kept as a 64-bit integer, so 2^63 is already one too large and must be turned
  // away before the conversion, which would otherwise be undefined. Not-a-number and infinity have
  // no integer value either.
  const Case cases[] = {
      {"no battery", std::nullopt},
      {"on battery", Reading{.source = BatteryStats::PowerSource::battery}},
      {"no adapter rating", Reading{.adapter = std::nullopt}},
      {"0.9 W", Reading{.adapter = 0.9}},
      {"rating not a number", Reading{.adapter = nan}},
      {"infinite rating", Reading{.adapter = inf}},
      {"rating of 2^63 W", Reading{.adapter = 9223372036854775808.0}},
      {"rating of 1e300 W", Reading{.adapter = 1e300}},
  };
  for (const auto& c : cases) {
    // good, bad, good: the first good one is forgotten, the last only remembered.
    EXPECT_TRUE(tally({Reading{}, c.bad, Reading{}}).empty()) << c.what;
    EXPECT_TRUE(tally({c.bad, c.bad}).empty()) << c.what;
    // The reading after the first qualifying one counts again.
    EXPECT_EQ(countedSeconds(tally({Reading{}, c.bad, Reading{}, Reading{}})), 10) << c.what;
  }
}

TEST(ChargerTally, RatingIsRoundedHalfAwayFromZero) {
  // Both 29.5 and 30.4 become 30, so they count as the same charger; comparing the unrounded
  // ratings would see a change and drop the interval.
  auto uses = tally({Reading{.adapter = 29.5}, Reading{.adapter = 30.4}});
  ASSERT_EQ(uses.size(), 1u);
  EXPECT_EQ(uses[0].ratingWatts, 30);
  // The largest rating below 2^63 still fits.
  uses = tally({Reading{.adapter = 9223372036854774784.0}, Reading{.adapter = 9223372036854774784.0}});
  ASSERT_EQ(uses.size(), 1u);
  // Doubles just below 2^63 are 1,024 apart, so this value is 2^63 - 1024 and survives the
  // conversion exactly.
  EXPECT_EQ(uses[0].ratingWatts, 9223372036854774784);
  // 96 W then 30 W: the interval crosses a change of charger.
  EXPECT_TRUE(tally({Reading{.adapter = 96}, Reading{.adapter = 30}}).empty());
}

TEST(ChargerTally, OnlyIntervalsOfMoreThan0AndAtMost60SecondsCount) {
  struct Case {
    double step;
    double counted;
  };
  // The upper limit is inclusive, so 60 seconds count in full. A longer gap is dropped entirely
  // and not cut down to 60, and a clock that stands still or goes back adds nothing.
  for (const auto& c : {Case{10, 10}, Case{60, 60}, Case{61, 0}, Case{0, 0}, Case{-5, 0}}) {
    EXPECT_EQ(countedSeconds(tally({Reading{}, Reading{}}, c.step)), c.counted) << c.step;
  }
  // After a 61-second gap the later reading is the new start.
  ChargerTally t;
  const Date start = at(12, 0, 0);
  t.add(Reading{}.stats(), start, calendar());
  t.add(Reading{}.stats(), plus(start, 61), calendar());
  t.add(Reading{}.stats(), plus(start, 71), calendar());
  EXPECT_EQ(countedSeconds(t.drain()), 10);
}

TEST(ChargerTally, ConditionComesFromTheCurrentReadingAndTheRememberedLevel) {
  using B = ChargeBand;
  struct Case {
    const char* what;
    Reading previous, current;
    ChargeCondition condition;
    double percentGained;
  };
  // The band comes from the level at the start of the interval: going from 79.9 to 80.4 is still
  // middle. Whether it is charging, warm or busy comes from the later reading. Points are counted
  // only when both readings are charging, so going from 40 to 41 as charging starts has a band but
  // gains 0, while a falling level gives a negative gain.
  const Case cases[] = {
      {"charging at 79.9", {.percent = 79.9}, {.percent = 80.4}, {B::middle, std::nullopt, false}, 80.4 - 79.9},
      {"charging at 80", {.percent = 80}, {.percent = 80.5}, {B::high, std::nullopt, false}, 0.5},
      {"charging at 49.99", {.percent = 49.99}, {.percent = 50.2}, {B::low, std::nullopt, false}, 50.2 - 49.99},
      {"held at full", {.percent = 100, .charging = false}, {.percent = 100, .charging = false}, {}, 0},
      {"charging starts", {.percent = 40, .charging = false}, {.percent = 41}, {B::low, std::nullopt, false}, 0},
      {"charging stops", {.percent = 40}, {.percent = 41, .charging = false}, {}, 0},
      {"level falls while charging", {.percent = 60}, {.percent = 59.5}, {B::middle, std::nullopt, false}, -0.5},
      {"35.0 °C is warm, 20 W busy", {}, {.temperature = 35.0, .load = 20.0}, {B::middle, true, true}, 0},
      {"34.9 °C is not warm, 19.9 W not busy", {}, {.temperature = 34.9, .load = 19.9}, {B::middle, false, false}, 0},
      {"the previous reading's flags play no part", {.temperature = 50, .load = 50}, {}, {B::middle, {}, false}, 0},
  };
  for (const auto& c : cases) {
    const auto uses = tally({c.previous, c.current});
    ASSERT_EQ(uses.size(), 1u) << c.what;
    EXPECT_EQ(uses[0].condition, c.condition) << c.what;
    EXPECT_DOUBLE_EQ(uses[0].percentGained, c.percentGained) << c.what;
    EXPECT_EQ(uses[0].seconds, 10) << c.what;
  }
}

TEST(ChargerTally, DeliveredPowerNeedsAReadingAbove0) {
  // Six readings make five intervals of 10 seconds, each using the input of its later reading.
  // Only 45, 60 and 50 W count, so 30 seconds carry power while all 50 count as time.
  const auto uses = tally(
      {Reading{}, Reading{.input = 0}, Reading{}, Reading{.input = 45}, Reading{.input = 60}, Reading{.input = 50}});
  ASSERT_EQ(uses.size(), 1u);
  EXPECT_EQ(uses[0].seconds, 50);
  EXPECT_EQ(uses[0].deliveredSeconds, 30);
  EXPECT_EQ(uses[0].deliveredWattSeconds, 450 + 600 + 500);
  EXPECT_EQ(uses[0].peakWatts, 60);

  const auto none = tally({Reading{}, Reading{.input = 0}, Reading{}});
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].seconds, 20);
  EXPECT_EQ(none[0].deliveredSeconds, 0);
  EXPECT_EQ(none[0].deliveredWattSeconds, 0);
  // The peak stays absent and does not become 0, which keeps "never measured" apart from a
  // measured value.
  EXPECT_EQ(none[0].peakWatts, std::nullopt);
}

TEST(ChargerTally, AnIntervalAcrossMidnightBelongsToTheNewDay) {
  // The interval runs from 23:59:55 to 00:00:05 and is not split: all 10 seconds go to the day of
  // the later reading.
  const auto uses = tally({Reading{}, Reading{}}, 10, at(23, 59, 55, 9));
  ASSERT_EQ(uses.size(), 1u);
  EXPECT_EQ(uses[0].day, calendar().date(2026, 3, 10));
  EXPECT_EQ(uses[0].seconds, 10);
}

TEST(ChargerTally, DrainEmptiesButKeepsThePreviousReading) {
  ChargerTally t;
  EXPECT_TRUE(t.drain().empty());
  EXPECT_FALSE(t.hasUnsaved());

  const Date start = at(12, 0, 0);
  t.add(Reading{}.stats(), start, calendar());
  EXPECT_FALSE(t.hasUnsaved());
  t.add(Reading{}.stats(), plus(start, 10), calendar());
  EXPECT_TRUE(t.hasUnsaved());
  EXPECT_EQ(countedSeconds(t.drain()), 10);
  EXPECT_FALSE(t.hasUnsaved());
  // The reading at 10 seconds is still remembered after the drain, so the next interval lasts 5
  // seconds. Forgetting it would lose the time between each drain and the following reading.
  t.add(Reading{}.stats(), plus(start, 15), calendar());
  EXPECT_EQ(countedSeconds(t.drain()), 5);
}

TEST(ChargerTally, RestoreAddsAmountsAndKeepsTheLargerPeak) {
  const ChargeCondition condition{ChargeBand::middle, std::nullopt, false};
  const Date day = calendar().date(2026, 3, 9);
  ChargerTally t;
  t.add(Reading{.input = 40}.stats(), at(12, 0, 0), calendar());
  t.add(Reading{.percent = 61, .input = 40}.stats(), at(12, 0, 10), calendar());
  const auto drained = t.drain();
  ASSERT_EQ(drained.size(), 1u);
  EXPECT_EQ(drained[0], (ChargerUse{day, 96, condition, 10, 1, 400, 10, 40}));

  // Meanwhile another interval was counted; the failed write comes back.
  t.add(Reading{.percent = 62, .input = 30}.stats(), at(12, 0, 20), calendar());
  t.restore(drained);
  // A use without a peak restored onto one with a peak keeps that peak; a
  // use for a key not yet unsaved is taken as it is.
  const ChargerUse other{day, 30, condition, 7, 0, 0, 0, std::nullopt};
  t.restore({ChargerUse{day, 96, condition, 1, 0, 0, 0, std::nullopt}, other});
  // The first key ends up with 10 + 10 + 1 = 21 seconds, 1 + 1 = 2 points and 300 + 400 = 700
  // watt-seconds; the peak is the larger of 30 and 40.
  auto uses = t.drain();
  // Sorted so that the checks below do not rely on the order in which drain returns its uses.
  std::sort(uses.begin(), uses.end(), [](const auto& a, const auto& b) { return a.ratingWatts < b.ratingWatts; });
  ASSERT_EQ(uses.size(), 2u);
  EXPECT_EQ(uses[0], other);
  EXPECT_EQ(uses[1], (ChargerUse{day, 96, condition, 21, 2, 700, 20, 40}));
}

TEST(ChargeBand, BandsAndRawValues) {
  // Not-a-number is below no limit, since every such comparison is false, and is expected in the
  // top band.
  EXPECT_EQ(chargeBand(std::numeric_limits<double>::quiet_NaN()), ChargeBand::high);
  EXPECT_EQ(chargeBand(-3), ChargeBand::low);
  EXPECT_EQ(chargeBandFromRaw(1), ChargeBand::middle);
  // Raw values outside the known bands give nothing instead of the nearest band.
  EXPECT_EQ(chargeBandFromRaw(3), std::nullopt);
  EXPECT_EQ(chargeBandFromRaw(-1), std::nullopt);
}

}  // namespace charger_tally_tests
}  // namespace ombrelith::core
