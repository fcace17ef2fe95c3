/*
 * Builds the small widgets that the network cards are put together from, and settles their
 * colours. Text colours start as an `Ink`, become a colour for the current desktop scheme in
 * `inkColor`, and reach a label through its palette in `setInkColor`. The factories return widgets
 * and layouts without a parent, so a caller has to place each one in a layout or widget that takes
 * it over.
 */
#include "Pages/Network/NetworkCardParts.h"

#include <QHash>
#include <QPainter>
#include <QProgressBar>

#include "Foundation/CardPainting.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Symbols.h"

namespace ombrelith::ui::NetworkCardParts {

Card::Card(double spacing, QWidget* parent) : QWidget(parent) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  column_ = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column_->setContentsMargins(pad, pad, pad, pad);
  column_->setSpacing(static_cast<int>(spacing));
}

void Card::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

TailElidedLine::TailElidedLine(const QFont& font, Ink ink) {
  setTextFormat(Qt::PlainText);
  setFont(font);
  setInk(*this, ink);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// The label keeps the whole text; only the painting cuts it, so a row that grows wider shows more
// without a new call.
void TailElidedLine::setLine(const QString& text) {
  setText(text);
  setToolTip(text.isEmpty() ? QString() : plainToolTip(text));
}

QSize TailElidedLine::sizeHint() const { return {fontMetrics().averageCharWidth() * 4, fontMetrics().height()}; }
QSize TailElidedLine::minimumSizeHint() const { return sizeHint(); }

// Elides against the width of the moment. The pen comes from the WindowText role, which is the one
// `setInkColor` fills.
void TailElidedLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.setFont(font());
  painter.drawText(rect(), static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter),
                   fontMetrics().elidedText(text(), Qt::ElideRight, width()));
}

QColor inkColor(Ink ink) {
  const auto scheme = desktopColorScheme();
  switch (ink) {
    case Ink::primary:
      return Tokens::Colors::label(scheme);
    case Ink::secondary:
      return Tokens::Colors::secondaryLabel(scheme);
    case Ink::tertiary: {
      // Starts from the secondary colour, lowers its alpha, then mixes it with the card's
      // background.
      auto color = Tokens::Colors::secondaryLabel(scheme);
      color.setAlphaF(color.alphaF() * Tokens::Opacity::strong);
      return Tokens::Colors::mix(Tokens::Colors::cardBackground(scheme), color, 0.7);
    }
  }
  return Tokens::Colors::label(scheme);
}

QColor orange() { return Tokens::Colors::strain(desktopColorScheme(), AccessibilitySettings::shared().contrast()); }

void setInkColor(QLabel& label, const QColor& color) {
  // Changes a copy of the label's own palette, so its other roles stay as they were.
  auto palette = label.palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  label.setPalette(palette);
}

void setInk(QLabel& label, Ink ink) { setInkColor(label, inkColor(ink)); }

QLabel* label(const std::string& text, const QFont& font, Ink ink, bool wraps) {
  auto* label = new QLabel(QString::fromStdString(text));
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  setInk(*label, ink);
  if (wraps) {
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Any width will do, and the height follows the width: without that
    // flag a layout gives the label the height of its size hint, the lines
    // it takes at a guessed narrow width, and leaves the rest blank.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
  }
  return label;
}

QLabel* symbol(std::string_view name, const QColor& tint, double size) {
  auto* label = new QLabel;
  const int side = static_cast<int>(size);
  // Drawn once per name, tint and size: the cards rebuild their rows often.
  static QHash<QString, QPixmap> drawn;
  // The key holds everything the drawing depends on. `side` is already cut to whole points, so
  // sizes 16.2 and 16.9 share one pixmap.
  const auto key = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + QLatin1Char(' ') +
                   tint.name(QColor::HexArgb) + QLatin1Char(' ') + QString::number(side);
  auto found = drawn.find(key);
  if (found == drawn.end()) {
    // Drawn at twice the size for sharp edges: 16 points become 32 by 32 pixels, and the ratio of
    // 2 set below brings them back to 16 points.
    QPixmap pixmap(side * 2, side * 2);
    pixmap.fill(Qt::transparent);
    {
      // The inner block ends the painter before the pixmap is changed and copied into the cache.
      QPainter painter(&pixmap);
      painter.setRenderHint(QPainter::Antialiasing);
      Symbols::paint(painter, name, QRectF(0, 0, side * 2, side * 2), tint);
    }
    pixmap.setDevicePixelRatio(2);
    found = drawn.insert(key, pixmap);
  }
  label->setPixmap(*found);
  label->setFixedSize(side, side);
  markDecorative(label);  // a symbol beside the text it illustrates
  return label;
}

QProgressBar* busyIndicator() {
  auto* bar = new QProgressBar;
  // Equal ends of the range make Qt show a moving bar with no percentage.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedSize(60, 6);
  return bar;
}

QHBoxLayout* row(double spacing) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(static_cast<int>(spacing));
  return row;
}

}  // namespace ombrelith::ui::NetworkCardParts
