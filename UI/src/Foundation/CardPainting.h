#pragma once

// The plate every card stands on: the card colour in the card's shape, with a
// separator outline only while the app's contrast is increased. The shared
// settings repaint every widget when the contrast changes, so a shown card
// takes the new form at once.

#include <QPainter>
#include <QRectF>
#include <QWidget>

#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

inline void paintCardPlate(QWidget& widget, ColorScheme scheme) {
  QPainter painter(&widget);
  Tokens::CardStyle::paint(painter, QRectF(widget.rect()), scheme, AccessibilitySettings::shared().contrast());
}

}  // namespace ombrelith::ui
