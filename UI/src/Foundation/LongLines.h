#pragma once

// Drawing a long line chart in pieces. The raster engine's cost grows faster
// than the outline it fills: a line of thousands of points, stroked or filled
// as one path, overflows its working memory and is swept again band after
// band. Each piece here is clipped to a run of whole pixel columns and gets
// every point whose stroke can reach those columns, so its pixels are the
// ones the whole path gives, at a fraction of the cost.

#include <QPolygonF>

class QBrush;
class QPainter;

namespace ombrelith::ui::LongLines {

// Columns per piece: small enough that a piece's outline fits the engine's
// working memory, large enough that the pieces' own cost stays small.
inline constexpr double pieceColumns = 32;

// Strokes the polyline (points in increasing x) with the painter's pen.
void stroke(QPainter& painter, const QPolygonF& line);
// Fills the area between the polyline (points in increasing x) and the
// horizontal line at `baseline`, closed by vertical edges at its two ends,
// with the brush and no pen.
void fillBelow(QPainter& painter, const QPolygonF& line, double baseline, const QBrush& brush);

}  // namespace ombrelith::ui::LongLines
