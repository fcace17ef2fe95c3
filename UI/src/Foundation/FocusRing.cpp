/*
 * Draws a focus ring over a widget when the focus came by other means than the mouse. The ring is
 * a child of its target and follows it through an event filter, which shows, hides and resizes it.
 * attach() returns the ring already there, so calling it again adds no second one and keeps the
 * first radius.
 */
#include "UI/Foundation/FocusRing.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

namespace ombrelith::ui {

FocusRing* FocusRing::attach(QWidget* target, qreal radius) {
  if (auto* existing = of(target)) return existing;
  return new FocusRing(target, radius);
}

FocusRing* FocusRing::of(const QWidget* target) {
  return target ? target->findChild<FocusRing*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

FocusRing::FocusRing(QWidget* target, qreal radius) : QWidget(target), target_(target), radius_(radius) {
  // The ring covers its target, so clicks have to pass through it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(target->rect());
  hide();
  target->installEventFilter(this);
  // A target that already has the focus sends no FocusIn, so its ring is shown here.
  if (target->hasFocus()) showRing(true);
}

void FocusRing::showRing(bool shown) {
  if (shown) {
    setGeometry(target_->rect());
    raise();  // over children added since
  }
  setVisible(shown);
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
  if (watched != target_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::FocusIn: {
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      // Coming back to the window or out of a popup says nothing new about
      // how the focus got here.
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        lastByPointer_ = reason == Qt::MouseFocusReason;
      // After a click the ring stays hidden when the user leaves the window and returns, because
      // lastByPointer_ is kept; after Tab it comes back.
      showRing(!lastByPointer_);
      break;
    }
    case QEvent::FocusOut:
      showRing(false);
      break;
    case QEvent::Resize:
      setGeometry(target_->rect());
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The pen is centred on the path, so half its width inwards keeps the whole line inside the
  // widget.
  const qreal inset = lineWidth / 2;
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius_, radius_);
  painter.setPen(QPen(target_->palette().color(QPalette::Highlight), lineWidth));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
}

}  // namespace ombrelith::ui
