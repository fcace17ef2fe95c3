/*
 * Paints a symbol and a one-line title as a single group centred in the widget. arrange() computes
 * both rectangles from the current font, and paintEvent() fills them, eliding the title when it
 * does not fit. sizeHint() adds up the same widths, so at its preferred size the title is shown
 * whole.
 */
#include "UI/Foundation/CenteredIconLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "UI/Foundation/Symbols.h"

namespace ombrelith::ui {

CenteredIconLabel::CenteredIconLabel(std::string symbol, QString title, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), title_(std::move(title)), scheme_(desktopColorScheme()) {
  // The measurements read font(), so giving the widget another font resizes the symbol along with
  // the text.
  setFont(Tokens::Typography::body());
  setAccessibleName(title_);
}

void CenteredIconLabel::setTint(std::optional<QColor> tint) {
  tint_ = tint;
  update();
}

void CenteredIconLabel::setScheme(ColorScheme scheme) {
  scheme_ = scheme;
  update();
}

// The symbol is as tall as a line of the label's text.
double CenteredIconLabel::iconSide() const { return std::ceil(QFontMetricsF(font()).height()); }

std::pair<QRectF, QRectF> CenteredIconLabel::arrange(const QRectF& area) const {
  const QFontMetricsF metrics(font());
  const double side = iconSide();
  const double textWidth = metrics.horizontalAdvance(title_);
  const double total = side + spacing + textWidth;
  // A group 60 wide in an area 100 wide starts 20 from the left. One wider than the area starts at
  // its left edge, so the symbol stays visible and the title is cut.
  const double left = area.left() + std::max(0.0, (area.width() - total) / 2);
  const QRectF icon(left, area.center().y() - side / 2, side, side);
  const QRectF text(icon.right() + spacing, area.center().y() - metrics.height() / 2,
                    std::min(textWidth, std::max(0.0, area.right() - icon.right() - spacing)), metrics.height());
  return {icon, text};
}

QSize CenteredIconLabel::sizeHint() const {
  const QFontMetricsF metrics(font());
  return {static_cast<int>(std::ceil(iconSide() + spacing + metrics.horizontalAdvance(title_))),
          static_cast<int>(std::ceil(std::max(iconSide(), metrics.height())))};
}

void CenteredIconLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto [icon, text] = arrange(rect());
  // The tint colours the symbol alone; the title keeps the label colour.
  const QColor color = tint_.value_or(Tokens::Colors::label(scheme_));
  Symbols::paint(painter, symbol_, icon, color);
  painter.setPen(Tokens::Colors::label(scheme_));
  painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   QFontMetricsF(font()).elidedText(title_, Qt::ElideRight, text.width()));
}

}  // namespace ombrelith::ui
