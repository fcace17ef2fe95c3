#pragma once

// Small pieces the process details window and its tabs share: plain-text
// labels in the token fonts, symbols as pixmaps, and section headings.

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <string>
#include <string_view>

#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui::process_details {

inline QLabel* plainLabel(const std::string& text, const QFont& font, bool secondary) {
  auto* label = new QLabel(QString::fromStdString(text));
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  if (secondary) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Tokens::Colors::secondaryLabel(desktopColorScheme()));
    label->setPalette(palette);
  }
  return label;
}

inline QPixmap symbolPixmap(std::string_view symbol, int size, const QColor& tint, qreal ratio) {
  QPixmap pixmap(QSize(size, size) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  Symbols::paint(painter, symbol, QRectF(0, 0, size, size), tint);
  return pixmap;
}

// Alternating rows that read in the dark as well as in the light.
inline void paintAlternateRows(QWidget* table) {
  QPalette palette = table->palette();
  palette.setColor(QPalette::AlternateBase, Tokens::Colors::quaternaryFill(desktopColorScheme()));
  table->setPalette(palette);
}

inline QColor secondaryColor() { return Tokens::Colors::secondaryLabel(desktopColorScheme()); }

}  // namespace ombrelith::ui::process_details
