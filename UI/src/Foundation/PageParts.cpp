#include "UI/Foundation/PageParts.h"

#include <QFrame>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

QVBoxLayout* scrollingPageColumn(QWidget& page) {
  page.setPalette(Tokens::Colors::palette(desktopColorScheme()));
  page.setAutoFillBackground(true);
  auto* outer = new QVBoxLayout(&page);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  auto* content = new QWidget;
  content->setPalette(page.palette());
  scroll->setWidget(content);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 24, 24, 24);
  return column;
}

ShareBar::ShareBar(double fraction, MetricTab tab, QWidget* parent) : QWidget(parent), fraction_(fraction), tab_(tab) {
  setFixedHeight(6);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  markDecorative(this);  // the row's figure beside it says the amount
}

void ShareBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor color = Tokens::Colors::metric(tab_, desktopColorScheme());
  color.setAlphaF(0.75);
  const double fraction = std::isfinite(fraction_) ? std::clamp(fraction_, 0.0, 1.0) : 0;
  const double width = std::max(2.0, static_cast<double>(QWidget::width()) * fraction);
  painter.fillPath(Tokens::Shapes::capsule(QRectF(0, 0, width, height())), color);
}

std::string_view accessorySymbol(core::PeripheralBattery::Kind kind) {
  using K = core::PeripheralBattery::Kind;
  switch (kind) {
    case K::airPods:
      return "airpodspro";
    case K::mouse:
      return "magicmouse.fill";
    case K::keyboard:
      return "keyboard.fill";
    case K::trackpad:
      return "rectangle.and.hand.point.up.left.fill";
    case K::other:
      break;
  }
  return "dot.radiowaves.left.and.right";
}

}  // namespace ombrelith::ui
