#pragma once

// The small chart kit every drawn chart shares: a time axis mapped onto a
// plot's x range (and back, for the date under the pointer), a value axis
// with round tick values, and a monotone curve through points that never
// overshoots them. Views draw with QPainter on top of these.

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <vector>

#include "Core/Foundation/Date.h"

namespace ombrelith::ui::ChartKit {

// Dates from `from` to `to` across the plot's width.
struct TimeScale {
  core::Date from;
  core::Date to;
  QRectF plot;

  double x(core::Date at) const;
  // The date at an x position of the plot; the ends for positions beyond.
  core::Date dateAt(double x) const;
};

// Values from `lower` to `upper` up the plot's height.
struct ValueScale {
  double lower = 0;
  double upper = 1;
  QRectF plot;

  double y(double value) const;
};

// About `count` round tick values (1, 2 or 5 times a power of ten apart)
// covering lower...upper; the last tick is at or above `upper`, so it can
// end the scale. A span that is empty or not a number gives 0 and 1.
std::vector<double> niceTicks(double lower, double upper, int count);

// A smooth curve through points sorted by x (Fritsch–Carlson monotone cubic):
// between two points it stays within their values.
QPainterPath monotonePath(const std::vector<QPointF>& points);

}  // namespace ombrelith::ui::ChartKit
