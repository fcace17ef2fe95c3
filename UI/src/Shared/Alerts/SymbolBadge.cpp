/*
 * Draws the tinted square badge that stands for an alert rule, and styles section headings.
 * ruleBadge looks up a rule's symbol and colour and hands them to a SymbolBadge, which paints a
 * rounded gradient square with the symbol in white on top.
 */
#include "UI/Shared/Alerts/SymbolBadge.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Alerts/RulePresentation.h"

namespace ombrelith::ui {

SymbolBadge::SymbolBadge(std::string symbol, QColor tint, double size, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), tint_(std::move(tint)), size_(size) {
  // Uses size_, so it has to run after the initialisers.
  setFixedSize(sizeHint());
  // Lets clicks and hovering reach the widget under the badge.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleName(QString());
}

QSize SymbolBadge::sizeHint() const {
  // Rounds up so a fractional size isn't clipped: 28.5 gets a 29-point widget, and the badge is
  // still painted at 28.5.
  const int side = static_cast<int>(std::ceil(size_));
  return {side, side};
}

void SymbolBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF square(0, 0, size_, size_);
  // The colour's standard gradient: a touch lighter at the top.
  QLinearGradient gradient(square.topLeft(), square.bottomLeft());
  gradient.setColorAt(0, tint_.lighter(112));
  gradient.setColorAt(1, tint_);
  QPainterPath shape;
  shape.addRoundedRect(square, cornerRadius(), cornerRadius());
  painter.fillPath(shape, gradient);
  const double side = symbolSize();
  // Centres the symbol: a 16-point symbol in a 28-point badge starts 6 points in.
  const QRectF symbolRect((size_ - side) / 2, (size_ - side) / 2, side, side);
  Symbols::paint(painter, symbol_, symbolRect, Qt::white);
}

SymbolBadge* ruleBadge(core::AlertRule rule, double size, QWidget* parent) {
  return new SymbolBadge(std::string(symbol(rule)), tint(rule, desktopColorScheme()), size, parent);
}

SectionHeading::SectionHeading(const std::string& text, QWidget* parent)
    : QLabel(QString::fromStdString(text), parent) {
  // Plain text keeps characters such as < from being read as markup.
  setTextFormat(Qt::PlainText);
  setFont(Tokens::Typography::title3Semibold());
  QPalette colors = palette();
  colors.setColor(QPalette::WindowText, Tokens::Colors::label(desktopColorScheme()));
  setPalette(colors);
}

}  // namespace ombrelith::ui
