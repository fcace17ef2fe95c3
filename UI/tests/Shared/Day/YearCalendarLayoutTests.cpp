#include <gtest/gtest.h>

#include "Core/Foundation/LocalCalendar.h"
#include "UI/Shared/Day/YearCalendarLayout.h"

namespace ombrelith::ui {
namespace year_calendar_layout_tests {

const core::LocalCalendar sundayFirst("America/New_York", "en_US");
const core::LocalCalendar mondayFirst("Europe/Berlin", "en_GB");

TEST(YearCalendarLayout, PitchGapAndSideFollowTheWidth) {
  struct Case {
    double width, pitch, side;
  };
  const core::Date today = sundayFirst.date(2026, 3, 15, 10);
  for (const auto& c : {Case{0, 4, 3}, Case{500, 471.0 / 53, 471.0 / 53 * 0.75}, Case{930, 17, 14},
                        Case{1400, 17, 14}}) {
    SCOPED_TRACE(c.width);
    const auto layout = YearCalendarLayout::make(c.width, today, sundayFirst);
    EXPECT_NEAR(layout.pitch, c.pitch, 1e-9);
    EXPECT_NEAR(layout.side, c.side, 1e-9);
    EXPECT_NEAR(layout.height(), c.pitch * 7 + 16, 1e-9);
  }
  // At 930 points the 53 columns end one point short of the width.
  EXPECT_EQ(28 + 53 * YearCalendarLayout::make(930, today, sundayFirst).pitch, 929);
}

// Whatever the weekday, 365 consecutive calendar days, today in the last
// column at its weekday's row, the grid's top-left slot a first weekday.
TEST(YearCalendarLayout, ShowsTheLastYearAsWeeksFromTheFirstWeekday) {
  struct Case {
    const core::LocalCalendar* calendar;
    int day;          // of March 2026: the 1st was a Sunday
    int todayRow;     // today's row
    int firstColumnEmpty;  // empty slots at the top of column 0
  };
  const std::vector<Case> cases{
      {&sundayFirst, 1, 0, 0},  // today the first weekday: column 52 holds today alone
      {&sundayFirst, 4, 3, 3},  {&sundayFirst, 7, 6, 6},
      {&mondayFirst, 2, 0, 0},  {&mondayFirst, 4, 2, 2},  // Wednesday: Monday to Wednesday in column 52
      {&mondayFirst, 8, 6, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.calendar->timeZoneID() << " March " << c.day);
    const auto& calendar = *c.calendar;
    const core::Date now = calendar.date(2026, 3, c.day, 15, 30);
    const auto layout = YearCalendarLayout::make(500, now, calendar);
    ASSERT_EQ(layout.cells.size(), 365u);
    const core::Date today = calendar.startOfDay(now);
    EXPECT_EQ(layout.cells.back(), (YearCalendarLayout::Cell{today, 52, c.todayRow}));
    EXPECT_EQ(layout.cells.front().column, 0);
    EXPECT_EQ(layout.cells.front().row, c.firstColumnEmpty);
    EXPECT_EQ(layout.cells.front().day, calendar.addingDays(today, -364));
    for (std::size_t i = 1; i < layout.cells.size(); ++i) {
      const auto& cell = layout.cells[i];
      ASSERT_EQ(cell.day, calendar.addingDays(layout.cells[i - 1].day, 1)) << i;
      EXPECT_EQ(cell.column * 7 + cell.row, layout.cells[i - 1].column * 7 + layout.cells[i - 1].row + 1);
    }
    int lastColumn = 0;
    for (const auto& cell : layout.cells) lastColumn += cell.column == 52;
    EXPECT_EQ(lastColumn, c.todayRow + 1);
  }
}

TEST(YearCalendarLayout, WeekdayLabelsNameTheOddRows) {
  const core::Date now = sundayFirst.date(2026, 3, 15, 12);
  auto layout = YearCalendarLayout::make(930, now, sundayFirst);
  ASSERT_EQ(layout.weekdayLabels.size(), 3u);
  EXPECT_EQ(layout.weekdayLabels[0], (YearCalendarLayout::Label{"M", 16 + 17 + 7}));
  EXPECT_EQ(layout.weekdayLabels[1], (YearCalendarLayout::Label{"W", 16 + 3 * 17 + 7}));
  EXPECT_EQ(layout.weekdayLabels[2], (YearCalendarLayout::Label{"F", 16 + 5 * 17 + 7}));
  layout = YearCalendarLayout::make(930, now, mondayFirst);
  EXPECT_EQ(layout.weekdayLabels[0].text, "T");
  EXPECT_EQ(layout.weekdayLabels[1].text, "T");
  EXPECT_EQ(layout.weekdayLabels[2].text, "S");
}

TEST(YearCalendarLayout, MonthLabelsStartInsideTheShownYear) {
  // 15 March: April of last year up to this March; last March began too early.
  auto layout = YearCalendarLayout::make(930, sundayFirst.date(2026, 3, 15, 9), sundayFirst);
  ASSERT_EQ(layout.monthLabels.size(), 12u);
  EXPECT_EQ(layout.monthLabels.front().text, "Apr");
  EXPECT_EQ(layout.monthLabels.back().text, "Mar");
  const auto april = layout.cell(sundayFirst.date(2025, 4, 1));
  ASSERT_TRUE(april);
  EXPECT_EQ(layout.monthLabels.front().position, 28 + april->column * 17);

  // 1 January: today's January in the last column, none for last year's.
  layout = YearCalendarLayout::make(930, sundayFirst.date(2026, 1, 1, 9), sundayFirst);
  ASSERT_EQ(layout.monthLabels.size(), 12u);
  EXPECT_EQ(layout.monthLabels.front().text, "Feb");
  EXPECT_EQ(layout.monthLabels.back(), (YearCalendarLayout::Label{"Jan", 28 + 52 * 17}));
}

TEST(YearCalendarLayout, PointLookupAtMarginsAndBoundaries) {
  // Sunday 1 March 2026: column 0 full, column 52 holds today alone.
  const auto layout = YearCalendarLayout::make(930, sundayFirst.date(2026, 3, 1, 9), sundayFirst);
  const auto& first = layout.cells.front();
  struct Case {
    double x, y;
    std::optional<core::Date> day;
  };
  const auto dayOf = [&](int column, int row) { return layout.cells[static_cast<std::size_t>(column * 7 + row)].day; };
  const std::vector<Case> cases{
      {27.9, 20, std::nullopt},              // the weekday labels' margin
      {40, 15.9, std::nullopt},              // the month labels' margin
      {28, 16, first.day},                   // the very corner belongs to column 0
      {28 + 17, 16, dayOf(1, 0)},            // exactly on a column boundary: that column
      {28 + 16.5, 16 + 15, first.day},  // in the gap: the square before it
      {28 + 17 * 3 + 1, 16 + 17 * 6 + 16.9, dayOf(3, 6)},
      {28 + 17 * 7, 16 + 17 * 7, std::nullopt},  // below the last row
      {28 + 52 * 17 + 1, 17, layout.cells.back().day},
      {28 + 52 * 17 + 1, 16 + 17 + 1, std::nullopt},  // after today in the last column
      {28 + 53 * 17 + 1, 17, std::nullopt},           // right of the grid
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
    EXPECT_EQ(layout.day(c.x, c.y), c.day);
  }
  // Monday first, today a Wednesday: the top of column 0 is empty.
  const auto monday = YearCalendarLayout::make(930, mondayFirst.date(2026, 3, 4, 9), mondayFirst);
  EXPECT_EQ(monday.day(30, 18), std::nullopt);
  EXPECT_EQ(monday.day(30, 16 + 17 * 2 + 1), monday.cells.front().day);
}

// Days are calendar days: each square starts at local midnight, also in the
// weeks of a clock change, and where a change skips midnight itself the day
// starts when the calendar says it does.
TEST(YearCalendarLayout, DaysStayWholeAcrossClockChanges) {
  for (const auto* zone : {"America/New_York", "Europe/Berlin", "America/Santiago", "Australia/Lord_Howe"}) {
    SCOPED_TRACE(zone);
    const core::LocalCalendar calendar(zone, "en_US");
    const auto layout = YearCalendarLayout::make(930, calendar.date(2026, 11, 20, 12), calendar);
    ASSERT_EQ(layout.cells.size(), 365u);
    for (const auto& cell : layout.cells) {
      const auto parts = calendar.parts(cell.day);
      ASSERT_EQ(cell.day, calendar.startOfDay(calendar.date(parts.year, parts.month, parts.day, 12)))
          << parts.year << "-" << parts.month << "-" << parts.day;
    }
  }
}

}  // namespace year_calendar_layout_tests
}  // namespace ombrelith::ui
