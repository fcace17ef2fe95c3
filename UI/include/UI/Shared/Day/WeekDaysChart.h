#pragma once

// A small bar chart of one figure per calendar day (normally the seven days
// of a week) under a one-line title: one bar per day in hours, the day with
// the most time at full strength and its neighbours lighter, a short
// duration above each bar of a minute or more, and the narrow weekday under
// each slot. The Your Week card shows time in use with it; the agents' week
// card shows agent time. It loads nothing and keeps nothing but its data.

#include <QColor>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Reports/DayTotal.h"

namespace ombrelith::ui {

class WeekDaysChart : public QWidget {
 public:
  static constexpr double chartHeight = 150;
  static constexpr double barRatio = 0.62;
  static constexpr double barRadius = 3;
  static constexpr double labelGap = 4;
  static constexpr double otherDayOpacity = 0.45;
  static constexpr double titleGap = 8;

  WeekDaysChart(std::vector<core::DayTotal> days, std::string title, QColor tint,
                core::LocalCalendar calendar = core::LocalCalendar::current(), QWidget* parent = nullptr);

  // The day with the most seconds among those above 0, the first of equal
  // ones; none when no day has any.
  static std::optional<core::Date> busiest(const std::vector<core::DayTotal>& days);
  // The text above a bar: one duration unit from a minute on, none below.
  static std::optional<std::string> barLabel(double seconds);
  // The top of the hour scale: the greater of 1 hour and 1.25 times the
  // busiest day's hours.
  static double scaleTop(const std::vector<core::DayTotal>& days);
  // What assistive technology reads for a bar: the full weekday name and
  // the time in hours and minutes.
  std::string barAccessibleText(const core::DayTotal& day) const;

  // New figures for the same days' slots (the agents' card reloads).
  void setDays(std::vector<core::DayTotal> days);
  const std::vector<core::DayTotal>& days() const { return days_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double titleHeight() const;
  void describeBars();

  std::vector<core::DayTotal> days_;
  std::string title_;
  QColor tint_;
  core::LocalCalendar calendar_;
};

}  // namespace ombrelith::ui
