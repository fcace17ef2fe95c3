#pragma once

// Drawing a long line chart in pieces. The raster engine's cost grows faster
// than the outline it fills: a line of thousands of points, stroked or filled
// as one path, overflows its working memory and is swept again band after
// band. Each piece here is clipped to a run of whole pixel columns and gets
// every point whose stroke can reach those columns, so its pixels are the
// ones the whole path gives, at a fraction of the cost.
//
// A line with more readings than pixel columns is first thinned to a few
// points a column; one whose readings swing within each column can also be
// stroked as a bar a column joined by short segments.

#include <QPolygonF>

class QBrush;
class QPainter;

namespace ombrelith::ui::LongLines {

// Columns per piece: small enough that a piece's outline fits the engine's
// working memory, large enough that the pieces' own cost stays small.
inline constexpr double pieceColumns = 32;

// The polyline (points in increasing x) with each pixel column that holds
// more than four points cut to its first, lowest, highest and last point,
// in their order, and repeated points dropped: the same line and area.
QPolygonF thinned(const QPolygonF& line);

// Strokes the polyline (points in increasing x) with the painter's pen.
void stroke(QPainter& painter, const QPolygonF& line);
// Strokes the polyline (points in increasing x) with the painter's opaque
// pen as with round caps and joins, for a line that swings up and down
// within pixel columns: the steep strokes inside one column make one bar as
// tall and wide as they reach, filled in one go, and every other segment is
// drawn on its own, its ends making the joins. A thousand bars and short
// segments cost far less than one outline swept up and down the plot a
// thousand times.
void strokeSwings(QPainter& painter, const QPolygonF& line);
// Fills the area between the polyline (points in increasing x) and the
// horizontal line at `baseline`, closed by vertical edges at its two ends,
// with the brush and no pen.
void fillBelow(QPainter& painter, const QPolygonF& line, double baseline, const QBrush& brush);

}  // namespace ombrelith::ui::LongLines
