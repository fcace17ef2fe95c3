/*
 * Paints a titled bar chart with one bar per day, the busiest in the full tint and the others
 * fainter. The busiest day also sets the scale, so highlight and bar heights come from the same
 * search. The widget keeps its own list of days; replacing it renews the accessible description
 * and asks for a repaint. The fixed height and the painting both build on titleHeight, titleGap
 * and chartHeight, so a change to one of these has to suit both.
 */
#include "UI/Shared/Day/WeekDaysChart.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "Core/Foundation/Formatters.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

WeekDaysChart::WeekDaysChart(std::vector<core::DayTotal> days, std::string title, QColor tint,
                             core::LocalCalendar calendar, QWidget* parent)
    : QWidget(parent), days_(std::move(days)), title_(std::move(title)), tint_(tint), calendar_(std::move(calendar)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Rounded up, so that a fractional font height does not cost the chart its last row of pixels.
  setFixedHeight(static_cast<int>(std::ceil(titleHeight() + titleGap + chartHeight)));
  setAccessibleName(QString::fromStdString(title_));
  describeBars();
}

void WeekDaysChart::setDays(std::vector<core::DayTotal> days) {
  days_ = std::move(days);
  describeBars();
  update();
}

void WeekDaysChart::describeBars() {
  // One text for the whole chart: each bar's weekday and time, in order.
  QStringList bars;
  for (const auto& day : days_) bars << QString::fromStdString(barAccessibleText(day));
  setAccessibleDescription(bars.join(QStringLiteral("; ")));
}

// A later day must be strictly larger to win, so the earliest one wins a tie: 3'600, 7'200 and
// 7'200 seconds pick the second entry. Days without time are passed over, so an all-zero list has
// no busiest day.
std::optional<core::Date> WeekDaysChart::busiest(const std::vector<core::DayTotal>& days) {
  const core::DayTotal* best = nullptr;
  for (const auto& day : days)
    if (day.seconds > 0 && (!best || day.seconds > best->seconds)) best = &day;
  if (!best) return std::nullopt;
  return best->day;
}

std::optional<std::string> WeekDaysChart::barLabel(double seconds) {
  // Written as a negation so that NaN is turned away too. 59 seconds get no label, 60 do.
  if (!(seconds >= 60)) return std::nullopt;
  return core::Formatters::hoursAndMinutes(seconds, 1);
}

// Leaves a quarter of headroom over the tallest bar and never goes below one hour, so a quiet week
// is not blown up to full height. A busiest day of 8 hours gives 10; one of 30 minutes gives 1,
// not 0.625.
double WeekDaysChart::scaleTop(const std::vector<core::DayTotal>& days) {
  const auto top = busiest(days);
  double hours = 0;
  for (const auto& day : days)
    if (top && day.day == *top) hours = day.seconds / 3'600;
  return std::max(1.0, 1.25 * hours);
}

// Uses the full weekday name, where the painted axis has room for the narrow form only.
std::string WeekDaysChart::barAccessibleText(const core::DayTotal& day) const {
  const std::string name = HistoryDates::skeleton(day.day, calendar_, u"EEEE");
  return name + ": " + core::Formatters::hoursAndMinutes(day.seconds, 2);
}

double WeekDaysChart::titleHeight() const { return QFontMetricsF(Tokens::Typography::subheadline()).height(); }

// The height is fixed in the constructor, so the two hints differ in width alone.
QSize WeekDaysChart::sizeHint() const { return {360, height()}; }

QSize WeekDaysChart::minimumSizeHint() const { return {140, height()}; }

void WeekDaysChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto scheme = desktopColorScheme();
  const QFont titleFont = Tokens::Typography::subheadline();
  painter.setFont(titleFont);
  painter.setPen(Tokens::Colors::secondaryLabel(scheme));
  painter.drawText(QRectF(0, 0, width(), titleHeight()), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(title_));

  const QFont axisFont = Tokens::Typography::smallWhenScaled().value_or(Tokens::Typography::caption2());
  const QFontMetricsF axisMetrics(axisFont);
  const QFont labelFont = QFont(titleFont);
  const QFontMetricsF labelMetrics(labelFont);
  const double chartTop = titleHeight() + titleGap;
  // The labels above the tallest bar and the weekday letters below the
  // slots share the chart's 150 points with the bars.
  const double plotTop = chartTop + labelMetrics.height() + labelGap;
  // The 4 is the gap above the weekday letters and appears again where they are drawn; change both
  // together.
  const double plotBottom = chartTop + chartHeight - axisMetrics.height() - 4;
  const double plotHeight = std::max(1.0, plotBottom - plotTop);
  // The title is already painted by now. Going on would divide the width by zero days.
  if (days_.empty()) return;

  // Each day gets an equal slot: 350 points for 7 days make slots of 50, and the third bar is
  // centred at 125.
  const double slot = static_cast<double>(width()) / static_cast<double>(days_.size());
  const double top = scaleTop(days_);
  const auto busiestDay = busiest(days_);
  const QColor label = Tokens::Colors::label(scheme);
  const QColor secondary = Tokens::Colors::secondaryLabel(scheme);
  for (std::size_t i = 0; i < days_.size(); ++i) {
    const auto& day = days_[i];
    const bool isBusiest = busiestDay && day.day == *busiestDay;
    const double centre = slot * (static_cast<double>(i) + 0.5);
    const double barWidth = slot * barRatio;
    const double hours = std::max(0.0, day.seconds / 3'600);
    // With a busiest day of 8 hours the top is 10, so that bar fills 0.8 of the plot and a 4-hour
    // day 0.4.
    const double barHeight = std::min(hours / top, 1.0) * plotHeight;
    if (barHeight > 0) {
      QPainterPath bar;
      bar.addRoundedRect(QRectF(centre - barWidth / 2, plotBottom - barHeight, barWidth, barHeight), barRadius,
                         barRadius);
      QColor fill = tint_;
      // Multiplied by the tint's own alpha, so a translucent tint stays fainter in proportion.
      if (!isBusiest) fill.setAlphaF(static_cast<float>(otherDayOpacity * tint_.alphaF()));
      painter.save();
      // The clip applies to the bar alone. Without the save and restore around it, the weekday
      // letters below the plot would be cut off.
      painter.setClipRect(QRectF(0, plotTop - labelGap, width(), plotBottom - plotTop + labelGap));
      painter.fillPath(bar, fill);
      painter.restore();
    }
    if (const auto text = barLabel(day.seconds)) {
      QFont font = labelFont;
      font.setWeight(isBusiest ? QFont::DemiBold : QFont::Normal);
      painter.setFont(cardDigitsFont(font));
      painter.setPen(isBusiest ? label : secondary);
      const double baseline = plotBottom - barHeight - labelGap;
      painter.drawText(QRectF(centre - slot / 2, baseline - labelMetrics.height(), slot, labelMetrics.height()),
                       Qt::AlignHCenter | Qt::AlignBottom, QString::fromStdString(*text));
    }
    painter.setFont(axisFont);
    painter.setPen(secondary);
    painter.drawText(QRectF(centre - slot / 2, plotBottom + 4, slot, axisMetrics.height()),
                     Qt::AlignHCenter | Qt::AlignTop,
                     QString::fromStdString(HistoryDates::skeleton(day.day, calendar_, u"EEEEE")));
  }
}

}  // namespace ombrelith::ui
