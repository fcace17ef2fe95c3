/*
 * Draws one named symbol in a fixed square, in its own tint or else in the scheme's label color.
 */
#include "UI/Foundation/RowSymbol.h"

#include <QPainter>

#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/Symbols.h"

namespace ombrelith::ui {

RowSymbol::RowSymbol(std::string name, std::optional<QColor> tint, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), tint_(tint), scheme_(desktopColorScheme()) {
  setFixedSize(sizeHint());
  // The row's text says what the symbol shows.
  markDecorative(this);
}

void RowSymbol::setScheme(ColorScheme scheme) {
  scheme_ = scheme;
  update();
}

void RowSymbol::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A given tint survives scheme changes; setScheme alters only the label color used without one.
  Symbols::paint(painter, name_, QRectF(0, 0, side, side), tint_.value_or(Tokens::Colors::label(scheme_)));
}

}  // namespace ombrelith::ui
