#pragma once

// The measured drawings of the widgets, as plain geometry so that they are
// tested without a display: the CPU sparkline's bars and the today ribbon.

#include <QPointF>
#include <QRectF>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Readouts/WidgetSnapshot.h"

namespace ombrelith::core {
class LocalCalendar;
}

namespace ombrelith::widgets {

// The CPU sparkline: one bar per value on a fixed 0-to-100 scale, standing
// on the bottom edge, centred in equal slots and 60 % of a slot wide (never
// under 1 point); a bar is never lower than it is wide, so 0 % still shows.
struct SparklineBars {
  std::vector<QRectF> bars;
  double cornerRadius = 0;  // of the top corners only
};
SparklineBars sparklineBars(const std::vector<double>& values, const QRectF& rect);

// The today ribbon in a canvas of the given size: the day runs from its
// start to the same time on the next calendar day (23 or 25 hours around a
// clock change), over the canvas's width.
struct DayRibbon {
  static constexpr double labelBand = 13, bandHalf = 4, minimumStretch = 3, momentDiameter = 8, nowHalf = 8;

  struct Stretch {
    QRectF rect;
    std::string kind;
  };
  struct Moment {
    QRectF rect;  // the dot's bounding square
    std::string kind;
  };
  struct Label {
    double x = 0;        // the label's leading edge
    double centreY = 0;  // its vertical centre
    std::string text;
  };

  double span = 0;  // the day's length in seconds
  QRectF track;
  std::vector<Stretch> stretches;  // in the marks' order
  std::vector<Moment> moments;
  double nowX = 0;
  QPointF nowFrom, nowTo;
  std::vector<Label> labels;  // 0, 6, 12 and 18 h

  static DayRibbon layout(const readouts::WidgetSnapshot::Today& today, core::Date now, double width, double height,
                          const core::LocalCalendar& calendar, std::string_view locale = {});
};

// Where a moment lies across a span: w × (t − start) ÷ span, within 0...w.
double ribbonX(core::Date t, core::Date start, double span, double width);

}  // namespace ombrelith::widgets
