#pragma once

// A symbol drawn in a square of its own size and tint, for the Storage
// page's cards (the drive at the head of the volume card, the legend's note,
// the rows' drive marks). Decoration only.

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <string>
#include <string_view>

#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/Symbols.h"

namespace ombrelith::ui {

class SymbolMark : public QWidget {
 public:
  SymbolMark(std::string name, double side, QColor tint, QWidget* parent = nullptr)
      : QWidget(parent), name_(std::move(name)), side_(side), tint_(std::move(tint)) {
    // the text beside it says what it shows.
    markDecorative(this);
    setFixedSize(static_cast<int>(side), static_cast<int>(side));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(painter, name_, QRectF(rect()), tint_);
  }

 private:
  std::string name_;
  double side_;
  QColor tint_;
};

// The symbol as a button's icon, drawn in the tint (the theme's own icons
// keep their colour, which can vanish on a dark card).
inline QIcon tintedSymbolIcon(std::string_view name, int side, const QColor& tint) {
  QPixmap pixmap(side * 2, side * 2);
  pixmap.fill(Qt::transparent);
  pixmap.setDevicePixelRatio(2);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  Symbols::paint(painter, name, QRectF(0, 0, side, side), tint);
  painter.end();
  return QIcon(pixmap);
}

}  // namespace ombrelith::ui
