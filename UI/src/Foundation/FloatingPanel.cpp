/*
 * A frameless window that stays on top, paints its own rounded card and can be dragged with the
 * left button. Its size follows the content given to setContent(). The place functions work from
 * the current width and height, so the content should be set before they are called.
 */
#include "UI/Foundation/FloatingPanel.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include "Platform/DesktopWindows.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

FloatingPanel::FloatingPanel(double radius, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), radius_(radius) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Ties the window to the layout's size hint, so it grows and shrinks with its content and can't
  // be resized by hand.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void FloatingPanel::setContent(QWidget* content) {
  if (content_ != nullptr) {
    // Taken out of the layout first, because the old widget lives on until the event loop deletes
    // it. Null content leaves the panel empty.
    layout()->removeWidget(content_);
    discardWidget(content_);
  }
  content_ = content;
  if (content_ == nullptr) return;
  layout()->addWidget(content_);
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  adjustSize();
}

void FloatingPanel::placeCentered() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect free = screen->availableGeometry();
  move(free.center().x() - width() / 2, free.center().y() - height() / 2);
}

// The fraction is of the available height and gives the panel's top edge: with 1000 pixels free
// from y = 30, 0.2 puts it at y = 230.
void FloatingPanel::placeHanging(double fromTop) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect free = screen->availableGeometry();
  move(free.center().x() - width() / 2, free.top() + static_cast<int>(free.height() * fromTop));
}

void FloatingPanel::setVisible(bool visible) {
  if (visible && !isVisible()) {
#if QT_CONFIG(xcb)
    // Only an X11 window has an id the window manager knows; on Wayland or
    // offscreen there is no such connection and nothing to mark.
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
      // winId() makes the native window without mapping it, so the marks are
      // in place when the window manager first sees it.
      (void)platform::showOnEveryDesktop(x11->connection(), static_cast<std::uint32_t>(winId()));
    }
#endif
  }
  QWidget::setVisible(visible);
}

void FloatingPanel::paintEvent(QPaintEvent*) {
  const ColorScheme scheme = desktopColorScheme();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath card;
  // Half a pixel inwards, so that the outline is centred on the outermost pixels and not on the
  // window's edge, where half of it would be cut off.
  card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
  painter.fillPath(card, Tokens::Colors::windowBackground(scheme));
  painter.setPen(QPen(Tokens::Colors::separator(scheme), Tokens::Radius::hairline));
  painter.drawPath(card);
}

void FloatingPanel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  dragging_ = true;
  // Measured from the frame's corner, since move() places the frame; the point that was grabbed
  // stays under the pointer.
  dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void FloatingPanel::mouseMoveEvent(QMouseEvent* event) {
  // A move without the left button held ends the drag, even if its release was not seen here.
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) {
    dragging_ = false;
    return QWidget::mouseMoveEvent(event);
  }
  move(event->globalPosition().toPoint() - dragOffset_);
}

bool FloatingPanel::event(QEvent* event) {
  if (event->type() == QEvent::WindowDeactivate) emit deactivated();
  return QWidget::event(event);
}

}  // namespace ombrelith::ui
