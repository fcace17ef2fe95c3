/*
 * Lays out and paints a card's top row: symbol at the left, title beside it, optional status badge
 * at the right edge. arrange() makes the layout decisions for a given width and paintEvent() draws
 * what it returns, so measuring and drawing agree. fullWidth() is both the preferred width and the
 * limit below which the row turns compact. The setters store their value and ask for a repaint,
 * where the arrangement is worked out afresh.
 */
#include "UI/Foundation/CardHeader.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/RowSymbol.h"
#include "UI/Foundation/StatusBadge.h"
#include "UI/Foundation/StatusDotLabel.h"
#include "UI/Foundation/Symbols.h"

namespace ombrelith::ui {

CardHeader::CardHeader(QString title, std::string symbol, std::optional<MetricStatus> status,
                       std::optional<QColor> tint, QWidget* parent)
    : QWidget(parent),
      title_(std::move(title)),
      symbol_(std::move(symbol)),
      status_(status),
      tint_(tint),
      scheme_(desktopColorScheme()) {
  setFixedHeight(static_cast<int>(rowHeight));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(title_);
  // Without a title the header shows only its symbol.
  if (title_.isEmpty()) markDecorative(this);
}

void CardHeader::setDifferentiateWithoutColor(bool on) {
  if (on == differentiateWithoutColor_) return;
  differentiateWithoutColor_ = on;
  update();
}

void CardHeader::setScheme(ColorScheme scheme, Contrast contrast) {
  scheme_ = scheme;
  contrast_ = contrast;
  update();
}

void CardHeader::setTint(std::optional<QColor> tint) {
  if (tint == tint_) return;
  tint_ = std::move(tint);
  update();
}

double CardHeader::fullWidth() const {
  // Must be the font paintEvent() sets, or the title would be cut at the wrong width.
  const QFontMetricsF metrics(Tokens::Typography::headline());
  double width = RowSymbol::side + spacing + metrics.horizontalAdvance(title_);
  // Measured with the badge's title, and with a double gap between the header's title and the
  // badge.
  if (status_) width += 2 * spacing + StatusBadge::measure(*status_, true).width();
  return width;
}

CardHeader::Arrangement CardHeader::arrange(double width) const {
  Arrangement arrangement;
  const double available = std::isfinite(width) ? std::max(0.0, width) : 0.0;
  const QFontMetricsF metrics(Tokens::Typography::headline());
  // With a full width of 200, a header 200 wide is shown whole and one 199 wide is compact.
  arrangement.compact = fullWidth() > available;
  // In a tight row the badge gives up its title first, leaving more room for the header's own. It
  // keeps it when status must not be told by colour alone.
  arrangement.badgeShowsTitle = status_ && (!arrangement.compact || differentiateWithoutColor_);
  double badgeWidth = 0;
  if (status_) {
    badgeWidth = StatusBadge::measure(*status_, arrangement.badgeShowsTitle).width();
    arrangement.badge = QRectF(available - badgeWidth, 0, badgeWidth, rowHeight);
  }
  arrangement.symbol = QRectF(0, (rowHeight - RowSymbol::side) / 2, RowSymbol::side, RowSymbol::side);
  const double titleLeft = RowSymbol::side + spacing;
  // Uses the badge's width as just chosen, not the one in fullWidth(), so the space a dropped
  // badge title frees goes to the header's title.
  double titleRoom = available - titleLeft - (status_ ? 2 * spacing + badgeWidth : 0);
  // A very narrow header would otherwise give the title a negative width.
  titleRoom = std::max(0.0, titleRoom);
  arrangement.shownTitle =
      arrangement.compact ? metrics.elidedText(title_, Qt::ElideRight, titleRoom, Qt::TextSingleLine) : title_;
  arrangement.title =
      QRectF(titleLeft, 0, arrangement.compact ? titleRoom : metrics.horizontalAdvance(title_), rowHeight);
  return arrangement;
}

QSize CardHeader::sizeHint() const { return {static_cast<int>(std::ceil(fullWidth())), static_cast<int>(rowHeight)}; }

QSize CardHeader::minimumSizeHint() const {
  // Leaves no room for the title, which may be elided away. The badge is measured in the form
  // arrange() gives it in a compact row, so symbol and badge still fit side by side.
  double least = RowSymbol::side + spacing;
  if (status_) least += 2 * spacing + StatusBadge::measure(*status_, differentiateWithoutColor_).width();
  return {static_cast<int>(std::ceil(least)), static_cast<int>(rowHeight)};
}

void CardHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const Arrangement arrangement = arrange(width());
  // A card laid out before its content arrives (the Overview's donuts) has
  // no symbol yet: nothing is drawn there, and no symbol is looked up.
  if (!symbol_.empty())
    Symbols::paint(painter, symbol_, arrangement.symbol, tint_.value_or(Tokens::Colors::label(scheme_)));
  painter.setFont(Tokens::Typography::headline());
  painter.setPen(Tokens::Colors::label(scheme_));
  painter.drawText(arrangement.title, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, arrangement.shownTitle);
  if (status_) {
    // The look takes the same badgeShowsTitle the rectangle was measured with, so the badge fits
    // its place.
    StatusDotLabel::paint(painter, arrangement.badge,
                          StatusBadge::look(*status_, arrangement.badgeShowsTitle, scheme_, contrast_),
                          Tokens::Typography::subheadline(), scheme_);
  }
}

}  // namespace ombrelith::ui
