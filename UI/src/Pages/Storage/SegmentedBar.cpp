/*
 * Draws coloured segments side by side, clipped to a capsule, and shows a segment's help text as a
 * tooltip. Painting and hit testing both take their sizes from widths and step on by the same
 * spacing, so the pointer finds the segment that is drawn under it. Nothing is cached between the
 * two: a resize or new segments take effect at the next call.
 */
#include "UI/Pages/Storage/SegmentedBar.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

namespace {
constexpr double barSegmentSpacing = 1;
}  // namespace

// Without a filler each segment gives up 1 for its gap: fractions 0.5, 0.3 and 0.2 of 100 become
// 49, 29 and 19. With a filler the others keep their full share: 0.5 and 0.3 take 50 and 30, and
// the last gets 100 - 80 - 2 = 18.
std::vector<double> SegmentedBar::widths(const std::vector<Segment>& segments, double width, bool lastFillsRemainder) {
  std::vector<double> out;
  if (segments.empty()) return out;
  const double gap = lastFillsRemainder ? 0 : 1;
  const std::string& lastID = segments.back().id;
  double taken = 0;
  std::optional<std::size_t> filler;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    // Only the final segment's id marks the last; an earlier segment that
    // shares it fills too, and they split what is left.
    if (lastFillsRemainder && segments[i].id == lastID) {
      out.push_back(0);
      if (!filler) filler = i;
      continue;
    }
    const double product = segments[i].fraction * width - gap;
    const double own = std::isnan(product) ? 0 : std::max(0.0, product);
    out.push_back(own);
    taken += own;
  }
  if (filler) {
    const auto fillers = static_cast<double>(
        std::count_if(segments.begin(), segments.end(), [&](const Segment& s) { return s.id == lastID; }));
    // Drops to 0 when the other segments and the gaps already use up the width.
    const double left = std::max(0.0, width - taken - barSegmentSpacing * static_cast<double>(segments.size() - 1));
    for (std::size_t i = 0; i < segments.size(); ++i)
      if (segments[i].id == lastID) out[i] = left / fillers;
  }
  return out;
}

SegmentedBar::SegmentedBar(std::vector<Segment> segments, bool lastFillsRemainder, QWidget* parent)
    : QWidget(parent), segments_(std::move(segments)), lastFillsRemainder_(lastFillsRemainder) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setMinimumWidth(40);
}

void SegmentedBar::setSegments(std::vector<Segment> segments) {
  if (segments == segments_) return;
  segments_ = std::move(segments);
  update();
}

std::optional<std::size_t> SegmentedBar::segmentAt(double x) const {
  const auto sizes = widths(segments_, width(), lastFillsRemainder_);
  double left = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // The right edge is exclusive and gaps belong to no segment: with widths 49 and 29, x = 49
    // finds nothing and x = 50 finds the second.
    if (x >= left && x < left + sizes[i]) return i;
    left += sizes[i] + barSegmentSpacing;
  }
  return std::nullopt;
}

void SegmentedBar::paintEvent(QPaintEvent*) {
  if (segments_.empty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds = rect();
  painter.setClipPath(Tokens::Shapes::capsule(bounds));
  const auto sizes = widths(segments_, bounds.width(), lastFillsRemainder_);
  double left = bounds.left();
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    if (sizes[i] > 0) painter.fillRect(QRectF(left, bounds.top(), sizes[i], bounds.height()), segments_[i].color);
    left += sizes[i] + barSegmentSpacing;
  }
}

bool SegmentedBar::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const auto at = segmentAt(help->pos().x());
    if (at && segments_[*at].help)
      QToolTip::showText(help->globalPos(), plainToolTip(*segments_[*at].help), this);
    else
      QToolTip::hideText();
    // Handled even when there is no help text, so QWidget's own tooltip handling does not run.
    return true;
  }
  return QWidget::event(event);
}

}  // namespace ombrelith::ui
