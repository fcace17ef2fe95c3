/*
 * Draws a small bar chart with one bar per day, scaled to the longest day. Each paint works from
 * the stored days alone: it finds the largest total, reserves room on the right for that figure,
 * then divides the remaining width into equal slots for bars and weekday names. Nothing is cached
 * between paints, so replacing the days and asking for a repaint is enough to update it.
 */
#include "UI/Pages/YourDay/WeekDaysChart.h"

#include <QPainter>
#include <algorithm>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Pages/History/HistoryDates.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

WeekDaysChart::WeekDaysChart(std::vector<core::DayTotal> days, std::string title, QColor tint, QWidget* parent)
    : QWidget(parent), days_(std::move(days)), title_(std::move(title)), tint_(tint) {
  setAccessibleName(QString::fromStdString(title_));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(150);
}

void WeekDaysChart::setDays(std::vector<core::DayTotal> days) {
  days_ = std::move(days);
  update();
}

// Gives one name per day in the same order, which lets paintEvent() use a single index for both
// lists.
std::vector<std::string> WeekDaysChart::labels(const std::vector<core::DayTotal>& days,
                                               const core::LocalCalendar& calendar) {
  std::vector<std::string> out;
  for (const auto& day : days) out.push_back(HistoryDates::weekdayName(calendar.parts(day.day).weekday, false));
  return out;
}

void WeekDaysChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto scheme = desktopColorScheme();
  const QFont titleFont = Tokens::Typography::subheadlineSemibold();
  const QFont axisFont = Tokens::Typography::caption2();
  const QFontMetricsF titleMetrics(titleFont), axisMetrics(axisFont);

  painter.setFont(titleFont);
  painter.setPen(Tokens::Colors::label(scheme));
  painter.drawText(QRectF(0, 0, width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(title_));

  // Starting from zero keeps the maximum defined for an empty list or one with only zeros; the top
  // label is then "0".
  double top = 0;
  for (const auto& day : days_) top = std::max(top, day.seconds);
  const QString topText =
      top > 0 ? QString::fromStdString(core::Formatters::hoursAndMinutes(top, 2)) : QStringLiteral("0");
  // The label is measured before the plot is laid out, so a longer text such as hours with minutes
  // narrows the bars instead of being drawn over them.
  const double axisWidth = axisMetrics.horizontalAdvance(topText) + 6;
  // What is left after the title with a gap of 8 and the names with a gap of 4. With a title 16
  // high and names 12 high, the 150 of the widget leaves 110 for the bars.
  const QRectF plot(0, titleMetrics.height() + 8, width() - axisWidth,
                    height() - titleMetrics.height() - 8 - axisMetrics.height() - 4);

  painter.setPen(QPen(Tokens::Colors::separator(scheme), 1));
  painter.drawLine(plot.bottomLeft(), plot.bottomRight());
  painter.drawLine(plot.topLeft(), plot.topRight());
  painter.setFont(axisFont);
  painter.setPen(Tokens::Colors::secondaryLabel(scheme));
  painter.drawText(QRectF(plot.right() + 6, plot.top() - axisMetrics.height() / 2, axisWidth, axisMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, topText);

  // With no days the title, both lines and the "0" are still drawn; leaving here also avoids
  // dividing by zero for the slot width.
  if (days_.empty()) return;
  const auto names = labels(days_, core::LocalCalendar::current());
  const double slot = plot.width() / static_cast<double>(days_.size());
  // Seven days on a plot 350 wide give slots of 50, where 60% would be 30 and the cap makes it 28.
  // On a plot 210 wide the slot is 30 and the bar 18.
  const double barWidth = std::min(28.0, slot * 0.6);
  for (std::size_t index = 0; index < days_.size(); ++index) {
    const double centre = plot.left() + slot * (static_cast<double>(index) + 0.5);
    // The test on top avoids dividing by zero, and the clamp turns a negative total into an empty
    // bar. Half of the longest day gives 0.5, half the plot's height.
    const double share = top > 0 ? std::clamp(days_[index].seconds / top, 0.0, 1.0) : 0;
    const double height = share * plot.height();
    if (height > 0) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(tint_);
      painter.drawRoundedRect(QRectF(centre - barWidth / 2, plot.bottom() - height, barWidth, height),
                              Tokens::Radius::s, Tokens::Radius::s);
    }
    painter.setPen(Tokens::Colors::secondaryLabel(scheme));
    painter.drawText(QRectF(centre - slot / 2, plot.bottom() + 4, slot, axisMetrics.height()), Qt::AlignCenter,
                     QString::fromStdString(names[index]));
  }
}

}  // namespace ombrelith::ui
