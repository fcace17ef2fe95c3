/*
 * Shared pieces for building pages: a scrolling column, a swap of scrolled content that keeps the
 * reader's place, a way to disable a control without losing keyboard focus, a thin bar showing a
 * share, and the symbols for battery-powered accessories. They do not depend on one another.
 * Colours follow the desktop scheme, which the column reads once when it is built and the bar
 * reads at each paint.
 */
#include "UI/Foundation/PageParts.h"

#include <QFrame>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

// The position is read first because setWidget deletes the old content and takes ownership of the
// new.
void replaceKeepingPlace(QScrollArea& pane, QWidget* content) {
  const int kept = pane.verticalScrollBar()->value();
  pane.setWidget(content);
  if (kept <= 0) return;
  // The new content has its height once it is laid out: the place is set
  // then, and again as the range grows while its cards settle.
  QPointer<QScrollArea> guarded(&pane);
  auto* bar = pane.verticalScrollBar();
  auto restore = [guarded, kept] {
    if (guarded) guarded->verticalScrollBar()->setValue(kept);
  };
  // A scroll bar clamps to its current range, so this first try may fall short while the new
  // content has no height yet.
  bar->setValue(kept);
  // Shared so that the handler can hold its own connection and end it. With 400 kept, a range
  // growing to 250 scrolls to 250 and keeps listening; growing to 600 restores 400 and
  // disconnects.
  const auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar, kept, connection](int, int maximum) {
    bar->setValue(kept);
    if (maximum >= kept) QObject::disconnect(*connection);
  });
  QTimer::singleShot(0, &pane, restore);
}

// Qt moves focus on to another widget when the focused one is disabled. The parent takes it
// beforehand, and a property on the control remembers that.
void setEnabledInPlace(QWidget& control, bool enabled) {
  static const char* handed = "ombrelithFocusHanded";
  if (!enabled && control.isEnabled() && control.hasFocus()) {
    if (auto* parent = control.parentWidget()) {
      parent->setFocus(Qt::OtherFocusReason);
      control.setProperty(handed, true);
    }
  }
  control.setEnabled(enabled);
  if (enabled && control.property(handed).toBool()) {
    control.setProperty(handed, QVariant());
    // Focus returns only if the parent still has it; someone who has moved elsewhere meanwhile is
    // not pulled back.
    if (auto* parent = control.parentWidget(); parent && parent->hasFocus()) control.setFocus(Qt::OtherFocusReason);
  }
}

// The page must not have a layout yet. The returned column belongs to the scrolled content, so
// callers add to it but do not delete it.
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
  // Checked for finiteness first, since clamping would let a NaN through.
  const double fraction = std::isfinite(fraction_) ? std::clamp(fraction_, 0.0, 1.0) : 0;
  // At least two units wide, so a tiny share still shows: 0.005 of 200 is 1 and is drawn as 2.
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
