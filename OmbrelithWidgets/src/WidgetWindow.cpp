/*
 * Shows one widget face in a frameless, see-through window and turns mouse input into signals for
 * its owner. A left press records where the pointer and window were, a move decides whether it is
 * a drag, and the release reports either the new position or the part of the face that was hit.
 * The context menu only emits requests; the window neither removes itself nor opens the gallery.
 */
#include "OmbrelithWidgets/WidgetWindow.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "OmbrelithWidgets/WidgetTexts.h"

namespace ombrelith::widgets {

WidgetWindow::WidgetWindow(FaceState face, const core::LocalCalendar& calendar, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint),
      face_(std::move(face)),
      calendar_(calendar) {
  setAttribute(Qt::WA_TranslucentBackground);
  // For the today widget's link, whose help text shows on hover.
  setMouseTracking(true);
  // The size is set once, from the family of the first face; setFace repaints but does not resize.
  setFixedSize(familySize(face_.family).toSize());
  setWindowTitle(QString::fromStdString(kindInfo(face_.kind).displayName));
}

void WidgetWindow::setFace(FaceState face) {
  // An equal face costs no repaint, so callers may set it again freely.
  if (face == face_) return;
  face_ = std::move(face);
  update();
}

void WidgetWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintFace(painter, face_, size(), ui::desktopColorScheme(), calendar_);
}

void WidgetWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = true;
  dragging_ = false;
  // Global coordinates, because local ones would shift as the window moves under the pointer.
  pressAt_ = event->globalPosition().toPoint();
  windowAt_ = pos();
}

void WidgetWindow::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) {
    const auto link = yourDayRect(face_, size());
    const bool over = link && link->contains(event->position());
    setToolTip(over ? QString::fromStdString(widgetText("Your Day")) : QString());
    return;
  }
  // Measured from the press, not from the last event, so rounding and skipped events can't add up.
  const QPoint delta = event->globalPosition().toPoint() - pressAt_;
  // A small wobble is still a click.
  if (!dragging_ && delta.manhattanLength() < 6) return;
  // Stays set until the release, so a drag that comes back to its start is still no click.
  dragging_ = true;
  // Wayland lets no client move its window: the compositor moves it for the
  // drag, and it tells no place to keep.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && windowHandle() != nullptr) {
    // Cleared before the handover, so a release that still arrives here emits neither moved nor
    // hit.
    pressed_ = false;
    dragging_ = false;
    windowHandle()->startSystemMove();
    return;
  }
  move(windowAt_ + delta);
}

void WidgetWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
  pressed_ = false;
  if (dragging_) {
    dragging_ = false;
    emit moved(pos());
    return;
  }
  emit hit(faceHit(face_, size(), event->position()));
}

void WidgetWindow::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* gallery = menu.addAction(QString::fromStdString(widgetText("Add Widgets…")));
  QAction* remove = menu.addAction(QString::fromStdString(widgetText("Remove Widget")));
  // Dismissing the menu gives a null action, which matches neither entry.
  QAction* chosen = menu.exec(event->globalPos());
  if (chosen == remove) emit removeRequested();
  if (chosen == gallery) emit galleryRequested();
}

}  // namespace ombrelith::widgets
