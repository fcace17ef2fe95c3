/*
 * Does the geometry of charts and the drawing of lines with very many points. The scales turn
 * dates and values into plot positions, niceTicks() chooses round axis values, and monotonePath()
 * joins points by a smooth curve. For long lines, thinned() reduces the points per pixel column,
 * while stroke() and fillBelow() draw through inPieces(), which clips the painter to one strip of
 * columns at a time. These expect points ordered by x.
 */
#include "UI/Foundation/ChartKit.h"

#include <QBrush>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "Foundation/LongLines.h"

namespace ombrelith::ui::ChartKit {

double TimeScale::x(core::Date at) const {
  const double span = core::referenceSeconds(to) - core::referenceSeconds(from);
  // Written as a negation so that a NaN span also ends here, along with empty and reversed ranges.
  // Dates outside a valid range are not clamped and land outside the plot.
  if (!(span > 0)) return plot.left();
  return plot.left() + (core::referenceSeconds(at) - core::referenceSeconds(from)) / span * plot.width();
}

core::Date TimeScale::dateAt(double position) const {
  // The reverse of x(), but held within the range. In a plot starting at 100 and 200 wide,
  // position 150 gives a quarter of the span, and 50 gives the start date.
  const double fraction = plot.width() > 0 ? std::clamp((position - plot.left()) / plot.width(), 0.0, 1.0) : 0;
  const double span = core::referenceSeconds(to) - core::referenceSeconds(from);
  return core::dateFromReference(core::referenceSeconds(from) + fraction * span);
}

double ValueScale::y(double value) const {
  const double span = upper - lower;
  if (!(span > 0)) return plot.bottom();
  // Screen y grows downwards, so larger values are subtracted from the bottom edge.
  return plot.bottom() - (value - lower) / span * plot.height();
}

std::vector<double> niceTicks(double lower, double upper, int count) {
  if (!std::isfinite(lower) || !std::isfinite(upper) || !(upper > lower) || count < 1) return {0, 1};
  const double rough = (upper - lower) / count;
  // The power of ten at or below the rough step. For 0 to 7 with a count of 5, rough is 1.4 and
  // power 1; the factor 2 is the first to reach it, and the ticks are 0, 2, 4, 6, 8.
  const double power = std::pow(10, std::floor(std::log10(rough)));
  double step = power;
  for (const double factor : {1.0, 2.0, 5.0, 10.0})
    if (factor * power >= rough) {
      step = factor * power;
      break;
    }
  std::vector<double> ticks;
  const double first = std::floor(lower / step) * step;
  // The size limit ends the loop even where the step is too small to change a large value.
  for (double value = first; ticks.size() < 64; value += step) {
    // Repeated adding can miss zero by a hair, as -0.3 plus three times 0.1 does; such a value is
    // stored as exactly 0.
    ticks.push_back(std::abs(value) < step * 1e-9 ? 0 : value);
    // The tolerance keeps a sum that lands just short of the upper end from adding one tick too
    // many.
    if (value >= upper - step * 1e-9) break;
  }
  return ticks;
}

QPainterPath monotonePath(const std::vector<QPointF>& points) {
  QPainterPath path;
  if (points.empty()) return path;
  path.moveTo(points.front());
  const std::size_t n = points.size();
  if (n == 1) return path;
  std::vector<double> slopes(n - 1), tangents(n);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double dx = points[i + 1].x() - points[i].x();
    // Two points at the same x would divide by zero, so their slope counts as flat.
    slopes[i] = dx != 0 ? (points[i + 1].y() - points[i].y()) / dx : 0;
  }
  tangents[0] = slopes[0];
  tangents[n - 1] = slopes[n - 2];
  for (std::size_t i = 1; i + 1 < n; ++i)
    tangents[i] = slopes[i - 1] * slopes[i] <= 0 ? 0 : (slopes[i - 1] + slopes[i]) / 2;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (slopes[i] == 0) {
      tangents[i] = tangents[i + 1] = 0;
      continue;
    }
    const double a = tangents[i] / slopes[i];
    const double b = tangents[i + 1] / slopes[i];
    const double length = std::hypot(a, b);
    // Tangents too steep for their segment would make the curve overshoot its end points. Both are
    // scaled back together: ratios 3 and 4 have length 5 and become 1.8 and 2.4. The next segment
    // starts from the tangent already reduced here.
    if (length > 3) {
      tangents[i] = 3 / length * a * slopes[i];
      tangents[i + 1] = 3 / length * b * slopes[i];
    }
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double dx = (points[i + 1].x() - points[i].x()) / 3;
    // The control points sit a third of the way in from either end, along the tangents, which
    // makes the cubic leave and arrive with those slopes.
    path.cubicTo(QPointF(points[i].x() + dx, points[i].y() + tangents[i] * dx),
                 QPointF(points[i + 1].x() - dx, points[i + 1].y() - tangents[i + 1] * dx), points[i + 1]);
  }
  return path;
}

}  // namespace ombrelith::ui::ChartKit

// ---- Long lines (declared in Foundation/LongLines.h) ----

namespace ombrelith::ui::LongLines {

namespace {

// Calls `draw(first, last)` for each piece: the clip holds the piece's
// columns, and the points first...last reach `margin` beyond them on both
// sides (or to the line's own ends), so the ends the piece adds lie outside.
template <typename Draw>
void inPieces(QPainter& painter, const QPolygonF& line, double margin, Draw draw) {
  if (line.isEmpty()) return;
  const double left = std::floor(line.front().x());
  const double right = line.back().x();
  // Carried over from piece to piece, as the strips move to the right. With from at 100, a margin
  // of 4 and points at 90, 95 and 98, it stops at 95, the last one at or before 96.
  qsizetype first = 0;
  for (double from = left; from <= right; from += pieceColumns) {
    const double to = from + pieceColumns;
    while (first + 1 < line.size() && line[first + 1].x() <= from - margin) ++first;
    qsizetype last = first;
    while (last + 1 < line.size() && line[last].x() < to + margin) ++last;
    painter.save();
    // Cuts sideways only, the height being far beyond a screen's, and intersects so that a clip
    // set by the caller still holds.
    painter.setClipRect(QRectF(from, -1e6, pieceColumns, 2e6), Qt::IntersectClip);
    draw(first, last);
    painter.restore();
  }
}

}  // namespace

QPolygonF thinned(const QPolygonF& line) {
  QPolygonF kept;
  if (line.isEmpty()) return kept;
  const auto columns = static_cast<qsizetype>(std::max(0.0, line.back().x() - line.front().x())) + 2;
  kept.reserve(std::min(line.size(), 4 * columns));
  const auto append = [&](QPointF point) {
    // The lowest or highest point may also be the column's first or last; this keeps it from being
    // added twice.
    if (kept.isEmpty() || kept.back() != point) kept.append(point);
  };
  // The column's points are line[first...last]; past four, its lowest and
  // highest (on the screen) are kept between its ends in the order they came.
  const auto keepColumn = [&](qsizetype first, qsizetype last) {
    if (last - first < 4) {
      for (qsizetype i = first; i <= last; ++i) append(line[i]);
      return;
    }
    // y grows downwards, so low has the largest y. Heights 5, 9, 1, 4, 6 in one column are kept as
    // 5, 9, 1, 6.
    qsizetype low = first, high = first;
    for (qsizetype i = first + 1; i <= last; ++i) {
      if (line[i].y() > line[low].y()) low = i;
      if (line[i].y() < line[high].y()) high = i;
    }
    append(line[first]);
    append(line[std::min(low, high)]);
    append(line[std::max(low, high)]);
    append(line[last]);
  };
  qsizetype first = 0;
  for (qsizetype i = 1; i <= line.size(); ++i)
    if (i == line.size() || std::floor(line[i].x()) != std::floor(line[first].x())) {
      keepColumn(first, i - 1);
      first = i;
    }
  return kept;
}

void strokeSwings(QPainter& painter, const QPolygonF& line) {
  if (line.isEmpty()) return;
  if (line.size() == 1) {
    painter.drawPoint(line.front());
    return;
  }
  QPen pen = painter.pen();
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  const double half = pen.widthF() / 2;
  std::vector<QLineF> segments;
  segments.reserve(static_cast<std::size_t>(line.size()));
  std::vector<QRectF> bars;
  // The steep strokes of the column being walked. One alone is drawn as it
  // is; two or more, the line swinging down and up, make the column's bar.
  std::optional<double> column;
  std::vector<QLineF> steep;
  const auto closeColumn = [&] {
    if (steep.size() == 1) segments.push_back(steep.front());
    if (steep.size() > 1) {
      // A stroke going up the screen gives a negative height, so rectangles are normalized before
      // they are united.
      QRectF reach = QRectF(steep.front().p1(), steep.front().p2()).normalized();
      for (const auto& stroke : steep) reach = reach.united(QRectF(stroke.p1(), stroke.p2()).normalized());
      // Grown by half the pen's width to cover what the strokes would, since the bars are filled
      // without an outline.
      bars.push_back(reach.adjusted(-half, -half, half, half));
    }
    steep.clear();
  };
  for (qsizetype i = 1; i < line.size(); ++i) {
    const QPointF from = line[i - 1];
    const QPointF to = line[i];
    const double at = std::floor(from.x());
    // With a pen 2 wide, a stroke from (10.2, 5) to (10.8, 30) is steep; one ending at x 11.1
    // leaves the column and is drawn as an ordinary segment.
    if (std::floor(to.x()) != at || std::abs(to.y() - from.y()) <= pen.widthF()) {
      segments.emplace_back(from, to);
      continue;
    }
    if (column != at) {
      closeColumn();
      column = at;
    }
    steep.emplace_back(from, to);
  }
  // The last column has no successor to close it.
  closeColumn();
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(pen.brush());
  painter.drawRects(bars.data(), static_cast<int>(bars.size()));
  painter.setBrush(Qt::NoBrush);
  // Square ends cover the round joins they stand for (by less than a third
  // of the pen's width more at a corner) at a small part of the cost of
  // round ones; the line's own two ends stay round.
  QPen square = pen;
  square.setCapStyle(Qt::SquareCap);
  painter.setPen(square);
  // The size test also guards the unsigned subtraction, which would wrap around for fewer than two
  // segments.
  if (segments.size() > 2) painter.drawLines(segments.data() + 1, static_cast<int>(segments.size() - 2));
  painter.setPen(pen);
  if (!segments.empty()) painter.drawLine(segments.front());
  if (segments.size() > 1) painter.drawLine(segments.back());
  painter.restore();
}

void stroke(QPainter& painter, const QPolygonF& line) {
  // A cap or join reaches at most a pen width from its point.
  const double margin = painter.pen().widthF() + 2;
  inPieces(painter, line, margin, [&](qsizetype first, qsizetype last) {
    // Both indexes are inclusive, hence the one added to the count.
    painter.drawPolyline(line.constData() + first, static_cast<int>(last - first + 1));
  });
}

void fillBelow(QPainter& painter, const QPolygonF& line, double baseline, const QBrush& brush) {
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(brush);
  // No pen is set, so a small fixed margin is enough to put the added sides outside the clip.
  inPieces(painter, line, 2, [&](qsizetype first, qsizetype last) {
    QPainterPath area;
    // Drops to the baseline at the piece's outer points. Those upright edges are clipped away,
    // except at the line's own ends, where they bound the area.
    area.moveTo(line[first].x(), baseline);
    for (qsizetype i = first; i <= last; ++i) area.lineTo(line[i]);
    area.lineTo(line[last].x(), baseline);
    area.lineTo(line[first].x(), baseline);
    painter.drawPath(area);
  });
  painter.restore();
}

}  // namespace ombrelith::ui::LongLines
