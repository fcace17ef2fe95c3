#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "Core/Analyses/BusiestHours.h"
#include "Core/Foundation/LocalCalendar.h"

namespace ombrelith::core {
namespace busiest_hours_tests {

const LocalCalendar berlin("Europe/Berlin", "de_DE");

// March 2026: the 2nd is a Monday (weekday 2).
Date local(int day, int hour) { return berlin.date(2026, 3, day, hour); }

TEST(BusiestHours, CellsAreWeightedByCoveredMinutes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto grid = BusiestHours::read({{local(2, 14), 40, 30},
                                        {local(1, 9), 99, 0},     // no minutes: counts nowhere but is the earliest
                                        {local(2, 15), nan, 60},  // no load
                                        {local(9, 14), 10, 60},
                                        {local(3, 8), 5, 60}},
                                       berlin);
  const std::vector<BusiestHours::Cell> cells{{2, 14, 20, 90, 2}, {3, 8, 5, 60, 1}};
  EXPECT_EQ(grid.cells, cells);
  EXPECT_EQ(grid.cells[0].id(), 214);
  EXPECT_EQ(grid.dayCount, 3);
  EXPECT_EQ(grid.since, local(1, 9));
  EXPECT_EQ(grid.hardest, std::nullopt);  // fewer than seven days

  const auto none = BusiestHours::read({}, berlin);
  EXPECT_EQ(none, BusiestHours{});
}

TEST(BusiestHours, NamesHardestAndIdlestOnceEnoughHistory) {
  std::vector<HourSample> samples;
  // Six days, each with 10:00 (load 50), 11:00 (load 50) and 12:00 (load 5).
  for (int day = 2; day <= 7; ++day) {
    samples.push_back({local(day, 10), 50, 60});
    samples.push_back({local(day, 11), 50, 60});
    samples.push_back({local(day, 12), 5, 60});
  }
  EXPECT_EQ(BusiestHours::read(samples, berlin).hardest, std::nullopt);

  // A seventh day allows naming. Each weekday cell so far has one day only,
  // so add the following Monday; a single-day cell and a 119-minute cell are
  // never named.
  samples.push_back({local(9, 10), 50, 60});
  samples.push_back({local(9, 11), 50, 60});
  samples.push_back({local(9, 12), 5, 59});
  samples.push_back({local(9, 20), 100, 600});
  const auto grid = BusiestHours::read(samples, berlin);
  ASSERT_TRUE(grid.hardest && grid.idlest);
  EXPECT_EQ(grid.dayCount, 7);
  EXPECT_EQ(grid.hardest->id(), 210);  // ties with 211: the smaller id wins
  EXPECT_EQ(grid.idlest->id(), 210);

  // Exactly one qualifying cell: hardest only.
  const auto one = BusiestHours::read({{local(2, 10), 50, 60},
                                       {local(9, 10), 50, 60},
                                       {local(3, 1), 1, 1},
                                       {local(4, 1), 1, 1},
                                       {local(5, 1), 1, 1},
                                       {local(6, 1), 1, 1},
                                       {local(7, 1), 1, 1}},
                                      berlin);
  EXPECT_EQ(one.hardest, (BusiestHours::Cell{2, 10, 50, 120, 2}));
  EXPECT_EQ(one.idlest, std::nullopt);
}

TEST(BusiestHours, WeekdaysFollowTheFirstWeekday) {
  EXPECT_EQ(BusiestHours::weekdays(berlin), (std::vector<std::int64_t>{2, 3, 4, 5, 6, 7, 1}));
  EXPECT_EQ(BusiestHours::weekdays(LocalCalendar("America/New_York", "en_US")),
            (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7}));
}

}  // namespace busiest_hours_tests
}  // namespace ombrelith::core
