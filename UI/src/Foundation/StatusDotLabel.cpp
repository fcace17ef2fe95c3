/*
 * Measures and draws a dot followed by an optional title. The static measure and paint take
 * everything they need as arguments, so StatusBadge can use them without creating this widget; the
 * widget itself passes in its stored look, font and scheme.
 */
#include "UI/Foundation/StatusDotLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace ombrelith::ui {

StatusDotLabel::StatusDotLabel(StatusDotLook look, QWidget* parent)
    : QWidget(parent), look_(std::move(look)), scheme_(desktopColorScheme()) {
  if (look_.title) setAccessibleName(*look_.title);
}

void StatusDotLabel::setScheme(ColorScheme scheme) {
  scheme_ = scheme;
  update();
}

QSizeF StatusDotLabel::measure(const StatusDotLook& look, const QFont& font) {
  if (!look.title) return {dotSize, dotSize};
  const QFontMetricsF metrics(font);
  // The width is the dot, the gap and the text, matching where paint places them, so the two must
  // change together.
  return {dotSize + spacing + metrics.horizontalAdvance(*look.title), std::max(dotSize, metrics.height())};
}

void StatusDotLabel::paint(QPainter& painter, const QRectF& rect, const StatusDotLook& look, const QFont& font,
                           ColorScheme scheme) {
  // The painter belongs to the caller, so its pen, brush, font and hints are put back at the end.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF dot(rect.left(), rect.center().y() - dotSize / 2, dotSize, dotSize);
  if (look.color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(*look.color);
    painter.drawEllipse(dot);
  }
  if (look.outline) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(*look.outline, 1));
    painter.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));  // the stroke lies inside the edge
  }
  if (look.title) {
    painter.setFont(font);
    painter.setPen(look.isProminent ? Tokens::Colors::label(scheme) : Tokens::Colors::secondaryLabel(scheme));
    // In a rectangle too narrow for any text the width stops at zero instead of going negative.
    const QRectF text(dot.right() + spacing, rect.top(), std::max(0.0, rect.right() - dot.right() - spacing),
                      rect.height());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, *look.title);
  }
  painter.restore();
}

QSize StatusDotLabel::sizeHint() const {
  const QSizeF size = measure(look_, font());
  return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

void StatusDotLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, rect(), look_, font(), scheme_);
}

}  // namespace ombrelith::ui
