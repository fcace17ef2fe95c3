/*
 * Pure arithmetic that turns widget figures into rectangles, points and labels; nothing is painted
 * here. A row of values becomes bars standing on the bottom edge of a given rectangle, and a day's
 * marks become positions along a track. The day layout measures the day in elapsed seconds and
 * sends its times through ribbonX, so marks, the now line and the hour labels share one scale and
 * stay in line with each other.
 */
#include "OmbrelithWidgets/WidgetGeometry.h"

#include <algorithm>
#include <cmath>

#include "Core/Foundation/LocalCalendar.h"
#include "OmbrelithWidgets/WidgetTexts.h"

namespace ombrelith::widgets {

SparklineBars sparklineBars(const std::vector<double>& values, const QRectF& rect) {
  SparklineBars out;
  const double w = rect.width();
  const double h = rect.height();
  if (values.empty() || !(w > 0) || !(h > 0)) return out;
  const double slot = w / static_cast<double>(values.size());
  // Bars take 60% of their slot but at least one unit: ten values across 100 give slot 10, bar 6
  // and inset 2. With more values than units of width the bars overlap instead of vanishing.
  const double bar = std::max(slot * 0.6, 1.0);
  out.cornerRadius = std::min(bar * 0.5, 1.0);
  const double inset = (slot - bar) * 0.5;
  const double minimum = std::min(h, bar);
  out.bars.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double v = values[i];
    // A negative value or one that is not a number draws the minimum bar.
    const double scaled = v >= 0 ? h * std::min(v, 100.0) / 100.0 : 0;
    const double height = std::max(minimum, scaled);
    out.bars.emplace_back(rect.left() + slot * static_cast<double>(i) + inset, rect.bottom() - height, bar, height);
  }
  return out;
}

double ribbonX(core::Date t, core::Date start, double span, double width) {
  double f = (core::referenceSeconds(t) - core::referenceSeconds(start)) / span;
  if (!(f > 0)) f = 0;  // negative, or not a number
  return width * std::min(f, 1.0);
}

DayRibbon DayRibbon::layout(const readouts::WidgetSnapshot::Today& today, core::Date now, double width, double height,
                            const core::LocalCalendar& calendar, std::string_view locale) {
  DayRibbon ribbon;
  const core::Date start = today.dayStart;
  const core::Date end = calendar.addingDays(start, 1);
  ribbon.span = core::referenceSeconds(end) - core::referenceSeconds(start);
  // A calendar day can last 23 or 25 hours across a clock change. The fallback keeps ribbonX from
  // dividing by zero.
  if (!(ribbon.span > 0)) ribbon.span = core::secondsPerDay;
  const auto x = [&](core::Date t) { return ribbonX(t, start, ribbon.span, width); };

  const double centre = (height - labelBand) / 2;
  const double top = centre - bandHalf;
  ribbon.track = QRectF(0, top, width, 2 * bandHalf);
  for (const auto& mark : today.marks) {
    if (mark.end) {
      const double from = x(mark.start);
      // A stretch ending before it starts is drawn at its start, at the least width.
      const double w = std::max(x(*mark.end) - from, minimumStretch);
      ribbon.stretches.push_back({QRectF(from, top, w, 2 * bandHalf), mark.kind});
    }
  }
  for (const auto& mark : today.marks) {
    if (!mark.end)
      ribbon.moments.push_back(
          {QRectF(x(mark.start) - momentDiameter / 2, top, momentDiameter, momentDiameter), mark.kind});
  }
  ribbon.nowX = x(now);
  ribbon.nowFrom = QPointF(ribbon.nowX, centre - nowHalf);
  ribbon.nowTo = QPointF(ribbon.nowX, centre + nowHalf);

  const auto day = calendar.parts(start);
  for (const int hour : {0, 6, 12, 18}) {
    // Asked of the calendar rather than added as seconds, so a label stays on its clock hour when
    // the day is longer or shorter.
    const core::Date at = calendar.date(day.year, day.month, day.day, hour);
    ribbon.labels.push_back({x(at), height - 6.5, hourLabel(at, calendar, locale)});
  }
  return ribbon;
}

}  // namespace ombrelith::widgets
