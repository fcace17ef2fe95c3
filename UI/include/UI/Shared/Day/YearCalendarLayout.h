#pragma once

// The geometry of the year calendar: the 365 days from 364 days ago up to
// today as 53 week columns (oldest on the left) of 7 weekday rows (the
// calendar's first weekday on top), with the square size for a width, the
// month labels above the grid and three weekday labels beside it, and the
// day under a point. Pure: it reads nothing but its inputs, and the card
// makes a new one on every paint.

#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"

namespace ombrelith::core {
class LocalCalendar;
}  // namespace ombrelith::core

namespace ombrelith::ui {

struct YearCalendarLayout {
  struct Cell {
    core::Date day;  // local midnight in the calendar's zone
    int column = 0;  // week, 0 ... 52, left to right
    int row = 0;     // 0 is the calendar's first weekday
    friend bool operator==(const Cell&, const Cell&) = default;
  };
  struct Label {
    std::string text;
    double position = 0;  // a month's x, or a weekday row's centre y
    friend bool operator==(const Label&, const Label&) = default;
  };

  static constexpr double labelColumnWidth = 28;
  static constexpr double labelRowHeight = 16;
  static constexpr int columns = 53;
  static constexpr int rows = 7;
  static constexpr int shownDays = 365;
  static constexpr double smallestPitch = 4;
  static constexpr double largestPitch = 17;
  static constexpr double largestGap = 3;

  std::vector<Cell> cells;  // by column, then row: oldest day first
  double side = 0;          // a square's edge
  double pitch = 0;         // from one column (or row) to the next
  std::vector<Label> monthLabels;
  std::vector<Label> weekdayLabels;

  // The layout for the width the grid may use (0 before it is measured),
  // the present moment and the calendar of days, weekdays and zone. Days
  // are whole calendar days, also across a daylight-saving change. Month
  // and weekday names are the current locale's.
  static YearCalendarLayout make(double width, core::Date today, const core::LocalCalendar& calendar);

  // The day whose square (with the gap after it) holds a point of the grid's
  // own coordinates; none in the label margins, outside the grid or on an
  // empty slot.
  std::optional<core::Date> day(double x, double y) const;
  // The cell of a day start; none when the grid does not show it.
  std::optional<Cell> cell(core::Date day) const;

  double left(const Cell& cell) const { return labelColumnWidth + cell.column * pitch; }
  double top(const Cell& cell) const { return labelRowHeight + cell.row * pitch; }
  double height() const { return pitch * rows + labelRowHeight; }
  core::Date firstDay() const { return cells.empty() ? core::Date{} : cells.front().day; }
  core::Date lastDay() const { return cells.empty() ? core::Date{} : cells.back().day; }

 private:
  int slotBase_ = 0;  // the slot (column × 7 + row) of the first cell
};

}  // namespace ombrelith::ui
