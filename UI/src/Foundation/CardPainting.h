#pragma once

// The plate every card stands on: the card colour inside a hairline separator
// outline, with the card's rounded corners.

#include <QPainter>
#include <QPen>
#include <QRectF>
#include <QWidget>

#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

inline void paintCardPlate(QWidget& widget, ColorScheme scheme) {
  QPainter painter(&widget);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Tokens::Colors::separator(scheme), 1));
  painter.setBrush(Tokens::Colors::cardBackground(scheme));
  painter.drawRoundedRect(QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5), Tokens::Radius::card,
                          Tokens::Radius::card);
}

}  // namespace ombrelith::ui
