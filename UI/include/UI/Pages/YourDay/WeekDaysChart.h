#pragma once

// A chart of one bar per day, in a tint, over an axis of short weekday
// names, with its title above and the longest day's time as the scale's top.

#include <QColor>
#include <QWidget>
#include <string>
#include <vector>

#include "Core/Reports/DayTotal.h"

namespace ombrelith::core {
class LocalCalendar;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class WeekDaysChart final : public QWidget {
 public:
  WeekDaysChart(std::vector<core::DayTotal> days, std::string title, QColor tint, QWidget* parent = nullptr);

  void setDays(std::vector<core::DayTotal> days);
  const std::vector<core::DayTotal>& days() const { return days_; }
  // The weekday labels, in the days' order, in the local zone.
  static std::vector<std::string> labels(const std::vector<core::DayTotal>& days, const core::LocalCalendar& calendar);

  QSize sizeHint() const override { return {360, 150}; }
  QSize minimumSizeHint() const override { return {200, 130}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<core::DayTotal> days_;
  std::string title_;
  QColor tint_;
};

}  // namespace ombrelith::ui
