/*
 * Checks clocks, calendar arithmetic and date conversions against fixed instants whose results can
 * be worked out by hand. Calendar tests name their zone, so the machine's own zone does not
 * matter, while two clock tests read real time and allow a few seconds of slack. The last two
 * tests feed infinities, NaN and huge values through the conversions, which must clamp to the ends
 * of the range or fall back to zero.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/LocalCalendar.h"

namespace ombrelith::core {
namespace time_tests {

using namespace std::chrono;

// Counts from 1970, whereas dateFromReference counts from an epoch 978307200 seconds later, so the
// two must not be mixed for one instant.
Date unix(double s) { return ReferenceClock::fromUnixSeconds(s); }

TEST(Clocks, ManualClockMovesOnlyWhenTold) {
  ManualClock clock(dateFromReference(100));
  // Reading through the base reference shows that code holding just a WallClock sees the manual
  // time, including later advances.
  const WallClock& wall = clock;
  EXPECT_EQ(wall.now(), dateFromReference(100));
  clock.advance(seconds(60));
  EXPECT_EQ(wall.now(), dateFromReference(160));
  auto real = WallClock::system().now();
  // The two clocks are read one after the other, so the check allows five seconds rather than
  // equality.
  EXPECT_NEAR(ReferenceClock::toUnixSeconds(real),
              std::chrono::duration<double>(system_clock::now().time_since_epoch()).count(), 5.0);
}

TEST(Clocks, ContinuousClockCountsFromBoot) {
  auto a = ContinuousClock::now();
  auto b = ContinuousClock::now();
  EXPECT_LE(a, b);
  // /proc/uptime counts the same way (sleep included).
  std::ifstream uptime("/proc/uptime");
  double up = 0;
  // Where the file cannot be opened or parsed the test is skipped, since there is nothing to
  // compare with.
  if (!(uptime >> up)) GTEST_SKIP() << "no /proc/uptime here";
  EXPECT_NEAR(std::chrono::duration<double>(b.time_since_epoch()).count(), up, 2.0);
}

TEST(LocalCalendar, PartsAndDatesInAPinnedZone) {
  LocalCalendar berlin("Europe/Berlin", "de_DE");
  EXPECT_EQ(berlin.timeZoneID(), "Europe/Berlin");
  // 2026-12-16 19:54:15 UTC is 20:54:15 in Berlin, a Wednesday.
  auto p = berlin.parts(unix(1797450855));
  // The last part is the weekday counted from Sunday as 1, so Wednesday is 4. firstWeekday uses
  // the same numbering: 2 is Monday for de_DE and 1 is Sunday for en_US.
  EXPECT_EQ(p, (DateParts{2026, 12, 16, 20, 54, 15, 4}));
  EXPECT_EQ(berlin.date(2026, 12, 16, 20, 54, 15), unix(1797450855));
  EXPECT_EQ(berlin.startOfDay(unix(1797450855)), unix(1797450855 - (20 * 3600 + 54 * 60 + 15)));
  EXPECT_EQ(berlin.firstWeekday(), 2);
  EXPECT_EQ(LocalCalendar("America/New_York", "en_US").firstWeekday(), 1);
  EXPECT_EQ(berlin.daysInMonth(2028, 2), 29);
  EXPECT_EQ(berlin.daysInMonth(2026, 2), 28);
}

TEST(LocalCalendar, ClockChangesKeepLocalDays) {
  LocalCalendar berlin("Europe/Berlin");
  // 2026-03-29 has 23 hours in Berlin; 2026-10-25 has 25.
  auto march = berlin.date(2026, 3, 29);
  // Adding a day lands on the next local midnight, not 24 hours later, so the elapsed time shows
  // the missing hour.
  EXPECT_EQ(berlin.addingDays(march, 1) - march, hours(23));
  auto october = berlin.date(2026, 10, 25);
  EXPECT_EQ(berlin.addingDays(october, 1) - october, hours(25));
  // The offset is still one hour at midnight on the 29th because the clocks change later that
  // night; a day later it is two.
  EXPECT_EQ(berlin.utcOffsetSeconds(march), 3600);
  EXPECT_EQ(berlin.utcOffsetSeconds(berlin.date(2026, 3, 30)), 7200);
  // 02:30 does not exist on the spring-forward night: it moves past the gap.
  EXPECT_EQ(berlin.parts(berlin.date(2026, 3, 29, 2, 30)).hour, 3);
  // Months clamp at their last day.
  EXPECT_EQ(berlin.parts(berlin.addingMonths(berlin.date(2027, 1, 31), 1)).day, 28);
}

TEST(LocalCalendar, UnknownZoneIsUTC) {
  LocalCalendar unknown("Mars/Olympus_Mons");
  EXPECT_EQ(unknown.timeZoneID(), "Etc/Unknown");
  EXPECT_EQ(unknown.utcOffsetSeconds(unix(0)), 0);
  // A copy must work on its own as a calendar, here still reading Unix second 0 as 1970 in UTC.
  LocalCalendar copy = unknown;
  EXPECT_EQ(copy.parts(unix(0)).year, 1970);
}

TEST(Durations, SpansRoundToNanosecondsAndSaturate) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const struct {
    double from, to;
    Duration expected;
  } cases[] = {
      {0, 1.5, Duration(1'500'000'000)},
      {10, 7, Duration(-3'000'000'000)},
      {0, 9e9, Duration(9'000'000'000'000'000'000)},  // near the top of the range, still exact
      {0, -9e9, Duration(-9'000'000'000'000'000'000)},
      {0, 9.3e9, Duration::max()},  // ~295 years: past what nanoseconds hold
      {9.3e9, 0, Duration::min()},
      {0, inf, Duration::max()},
      {inf, 0, Duration::min()},
      {0, nan, Duration::zero()},
      {nan, 5, Duration::zero()},
      {inf, inf, Duration::zero()},  // inf - inf is not a number
  };
  // The result is to minus from, so 10 to 7 gives minus three seconds.
  for (const auto& c : cases)
    EXPECT_EQ(durationBetween(dateFromReference(c.from), dateFromReference(c.to)), c.expected)
        << c.from << " to " << c.to;
}

TEST(Dates, SystemTimesSaturateWhereTheClockCannotHoldThem) {
  using SystemTime = std::chrono::system_clock::time_point;
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(ReferenceClock::toSystem(ReferenceClock::fromUnixSeconds(1.5)).time_since_epoch(),
            std::chrono::milliseconds(1500));
  // 1e12 seconds is 1e21 nanoseconds, far past the 9.22e18 a 64-bit count can hold.
  EXPECT_EQ(ReferenceClock::toSystem(ReferenceClock::fromUnixSeconds(1e12)), SystemTime::max());
  EXPECT_EQ(ReferenceClock::toSystem(ReferenceClock::fromUnixSeconds(-1e12)), SystemTime::min());
  EXPECT_EQ(ReferenceClock::toSystem(ReferenceClock::fromUnixSeconds(inf)), SystemTime::max());
  EXPECT_EQ(ReferenceClock::toSystem(ReferenceClock::fromUnixSeconds(nan)), SystemTime{});
}

}  // namespace time_tests
}  // namespace ombrelith::core
