#include "UI/Foundation/WheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace ombrelith::ui {

namespace {

// The controls whose value the wheel turns; a scroll bar's turning is the
// scrolling itself.
bool turnsOnTheWheel(const QObject* object) {
  if (qobject_cast<const QScrollBar*>(object)) return false;
  return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object) ||
         qobject_cast<const QAbstractSlider*>(object);
}

// The nearest scrolled pane holding the widget, within its window.
QAbstractScrollArea* paneAround(const QWidget* widget) {
  for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
    if (auto* pane = qobject_cast<QAbstractScrollArea*>(up)) return pane;
    if (up->isWindow()) break;
  }
  return nullptr;
}

class WheelGuardFilter final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Polish) {
      // Qt gives a combo box or spin box the focus when the wheel passes
      // over it, which would then let it take the wheel: in a pane it takes
      // the focus from clicks and Tab only.
      if (turnsOnTheWheel(watched)) {
        auto* control = static_cast<QWidget*>(watched);
        if ((control->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus && paneAround(control))
          control->setFocusPolicy(Qt::StrongFocus);
      }
      return false;
    }
    if (event->type() != QEvent::Wheel || !turnsOnTheWheel(watched)) return false;
    auto* control = static_cast<QWidget*>(watched);
    if (control->hasFocus()) return false;
    QAbstractScrollArea* pane = paneAround(control);
    if (!pane) return false;
    // Handed to the pane, which scrolls; a pane already at its end hands it
    // on to the one around it. The control keeps its value either way.
    const auto* wheel = static_cast<QWheelEvent*>(event);
    for (; pane; pane = paneAround(pane)) {
      QWidget* viewport = pane->viewport();
      QWheelEvent passed(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(), wheel->pixelDelta(),
                         wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                         wheel->source(), wheel->pointingDevice());
      passed.setTimestamp(wheel->timestamp());
      QCoreApplication::sendEvent(viewport, &passed);
      if (passed.isAccepted()) break;
    }
    event->accept();
    return true;
  }
};

}  // namespace

void installWheelGuard() {
  static QPointer<QObject> installed;
  auto* application = QCoreApplication::instance();
  if (!application || installed) return;
  installed = new WheelGuardFilter(application);
  application->installEventFilter(installed);
}

}  // namespace ombrelith::ui
