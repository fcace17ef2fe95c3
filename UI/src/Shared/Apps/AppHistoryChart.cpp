/*
 * Paints one history series as a card: a title, grid lines with value labels on the right, four
 * date marks and a filled line. Nothing is cached between paints: paintEvent works out the layout
 * each time from the stored series, colour, label function and calendar. Two scales turn data into
 * pixels, one from values to y over the tick range and one from times to x over the first and last
 * points, so the series has to be in time order. sizeHint adds up the same parts that paintEvent
 * lays out, so the two have to change together.
 */
#include "UI/Shared/Apps/AppHistoryChart.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <string>

#include "Foundation/CardPainting.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/ChartKit.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

namespace app_history_chart {

constexpr double titleGap = 8;
constexpr double axisLabelHeight = 14;

}  // namespace app_history_chart

AppHistoryChart::AppHistoryChart(std::string title, std::vector<core::SeriesPoint> series, QColor color,
                                 ValueLabel label, core::LocalCalendar calendar, QWidget* parent)
    : QWidget(parent),
      title_(std::move(title)),
      series_(std::move(series)),
      color_(std::move(color)),
      label_(std::move(label)),
      calendar_(std::move(calendar)) {
  // The plot has a set height, so the card keeps the height of its size hint and takes extra room
  // in width only.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(QString::fromStdString(title_));
}

QSize AppHistoryChart::sizeHint() const {
  const double padding = Tokens::Spacing::cardPadding();
  const double title = QFontMetricsF(Tokens::Typography::subheadlineSemibold()).height();
  return {320, static_cast<int>(std::ceil(2 * padding + title + app_history_chart::titleGap + plotHeight +
                                          app_history_chart::axisLabelHeight))};
}

QSize AppHistoryChart::minimumSizeHint() const { return {200, sizeHint().height()}; }

void AppHistoryChart::paintEvent(QPaintEvent*) {
  using namespace app_history_chart;
  const auto scheme = desktopColorScheme();
  paintCardPlate(*this, scheme);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double padding = Tokens::Spacing::cardPadding();
  const QRectF area = QRectF(rect()).adjusted(padding, padding, -padding, -padding);
  const QFont titleFont = Tokens::Typography::subheadlineSemibold();
  const double titleHeight = QFontMetricsF(titleFont).height();
  painter.setFont(titleFont);
  painter.setPen(Tokens::Colors::label(scheme));
  painter.drawText(QRectF(area.left(), area.top(), area.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(title_));

  const QFont small = Tokens::Typography::caption2();
  const QFontMetricsF smallMetrics(small);
  // Both bounds start at 0, so zero is in the range even when the values are all positive or all
  // negative, and the fill has a baseline to stand on.
  double upper = 0;
  double lower = 0;
  for (const auto& point : series_)
    if (std::isfinite(point.average)) {
      upper = std::max(upper, point.average);
      lower = std::min(lower, point.average);
    }
  // An empty series, or one of zeros only, leaves both bounds at 0; the upper one then becomes 1
  // so that the range is not flat.
  const auto ticks = ChartKit::niceTicks(lower, upper > lower ? upper : lower + 1, 3);
  double labelWidth = 0;
  std::vector<QString> tickTexts;
  // The tick texts are measured before the plot is placed, because the widest one decides how much
  // width the plot can have.
  for (double tick : ticks) {
    tickTexts.push_back(QString::fromStdString(label_ ? label_(tick) : std::to_string(tick)));
    labelWidth = std::max(labelWidth, smallMetrics.horizontalAdvance(tickTexts.back()));
  }
  const double top = area.top() + titleHeight + titleGap;
  const QRectF plot(area.left(), top, std::max(0.0, area.width() - labelWidth - 6), plotHeight);
  const ChartKit::ValueScale values{ticks.front(), ticks.back(), plot};
  const auto grid = Tokens::Colors::separator(scheme);
  const auto secondary = Tokens::Colors::secondaryLabel(scheme);
  painter.setFont(small);
  for (std::size_t at = 0; at < ticks.size(); ++at) {
    const double y = values.y(ticks[at]);
    painter.setPen(QPen(grid, 1));
    painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    painter.setPen(secondary);
    painter.drawText(QRectF(plot.right() + 6, y - 8, labelWidth, 16), Qt::AlignLeft | Qt::AlignVCenter, tickTexts[at]);
  }
  // Without points the title and the value grid still show. The code below needs a first and a
  // last point.
  if (series_.empty()) return;
  const auto from = series_.front().at;
  // A single point spans no time, so one hour is added to give the time scale a length.
  const auto to = series_.size() > 1 ? series_.back().at : from + std::chrono::hours(1);
  const ChartKit::TimeScale times{from, to, plot};
  // Four date marks, evenly spaced over the span, each with its tick.
  const bool byHour =
      series_.size() > 1 && core::toSeconds(core::durationBetween(series_[0].at, series_[1].at)) < 86'000;
  // Dividing by 3.0 puts marks at both ends and at the thirds: in a plot 300 wide they fall at 0,
  // 100, 200 and 300.
  for (int at = 0; at < 4; ++at) {
    const double x = plot.left() + plot.width() * at / 3.0;
    const auto date = times.dateAt(x);
    painter.setPen(QPen(grid, 1));
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom() + 3));
    // The gap between the first two points picks the format: 3,600 seconds gives weekday and hour,
    // 86,400 gives month and day.
    const auto text = QString::fromStdString(HistoryDates::skeleton(date, calendar_, byHour ? u"EEEj" : u"MMMd"));
    const double width = smallMetrics.horizontalAdvance(text) + 1;
    const double left = std::clamp(x - width / 2, plot.left(), plot.right() - width);
    painter.setPen(secondary);
    painter.drawText(QRectF(left, plot.bottom() + 2, width, axisLabelHeight), Qt::AlignCenter, text);
  }
  QPainterPath line;
  QPainterPath fill;
  for (std::size_t at = 0; at < series_.size(); ++at) {
    const QPointF point(times.x(series_[at].at), values.y(series_[at].average));
    if (at == 0) {
      line.moveTo(point);
      // The filled shape starts on the zero line under the first point and comes back to it under
      // the last, so values below zero are shaded up to that line as well.
      fill.moveTo(point.x(), values.y(0));
    } else {
      line.lineTo(point);
    }
    fill.lineTo(point);
  }
  fill.lineTo(times.x(series_.back().at), values.y(0));
  fill.closeSubpath();
  QColor area25 = color_;
  area25.setAlphaF(0.25);
  painter.fillPath(fill, area25);
  painter.setPen(QPen(color_, 1.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(line);
}

}  // namespace ombrelith::ui
