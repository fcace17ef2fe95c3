/*
 * Draws a checkable tile: a rounded plate holding a caller-supplied sample, with the title
 * beneath. The sample painter is kept for the tile's life and called on each paint, so what it
 * reads at that moment is what shows; a change to that data needs an update() on the tile.
 * sizeHint() and paintEvent() build on the same font, spacing and minimum sample height and must
 * change together.
 */
#include "UI/Foundation/ChoiceTile.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace ombrelith::ui {

ChoiceTile::ChoiceTile(const QString& title, SamplePainter sample, QWidget* parent)
    : QAbstractButton(parent), sample_(std::move(sample)), scheme_(desktopColorScheme()) {
  setText(title);
  setAccessibleName(title);
  setCheckable(true);  // screen readers hear the chosen tile as selected
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ChoiceTile::setScheme(ColorScheme scheme) {
  scheme_ = scheme;
  update();
}

QSize ChoiceTile::sizeHint() const {
  const QFontMetricsF metrics(Tokens::Typography::subheadline());
  // Four units of air lie on either side of the title, and 80 is the floor: a title 60 wide asks
  // for 80, one 90.5 wide for 98.5, rounded up to 99.
  return {static_cast<int>(std::ceil(std::max(80.0, metrics.horizontalAdvance(text()) + 8))),
          static_cast<int>(std::ceil(minimumSampleHeight + spacing + metrics.height()))};
}

void ChoiceTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QFont titleFont = Tokens::Typography::subheadline();
  const double titleHeight = QFontMetricsF(titleFont).height();
  // The plate takes what the title and the spacing leave, but never less than the minimum sample
  // height.
  const QRectF plate(0, 0, width(), std::max(minimumSampleHeight, height() - spacing - titleHeight));
  painter.setPen(Qt::NoPen);
  painter.setBrush(Tokens::Colors::quaternaryFill(scheme_));
  painter.drawRoundedRect(plate, plateRadius, plateRadius);
  if (sample_) sample_(painter, plate.adjusted(6, 4, -6, -4));
  if (isOn()) {
    // A stroke is centred on its path, so moving the path in by half the ring's width puts the
    // outer edge on the plate's; the radius shrinks by the same amount to keep the corners
    // parallel.
    const double half = ringWidth / 2;  // the ring lies inside the plate's edge
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Tokens::Colors::accent(scheme_), ringWidth));
    painter.drawRoundedRect(plate.adjusted(half, half, -half, -half), plateRadius - half, plateRadius - half);
  }
  painter.setFont(titleFont);
  painter.setPen(isOn() ? Tokens::Colors::label(scheme_) : Tokens::Colors::secondaryLabel(scheme_));
  const QRectF title(0, plate.bottom() + spacing, width(), titleHeight);
  painter.drawText(title, Qt::AlignCenter | Qt::TextSingleLine,
                   QFontMetricsF(titleFont).elidedText(text(), Qt::ElideRight, title.width()));
}

}  // namespace ombrelith::ui
