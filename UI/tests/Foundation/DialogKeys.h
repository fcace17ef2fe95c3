#pragma once

// Keys pressed on dialogs as the desktop delivers them: to the dialog's
// focused widget (a focused push button presses itself on Return), else to
// the dialog.

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

namespace ombrelith::ui::dialog_keys {

inline void pressReturn(QWidget& dialog) {
  QWidget* target = dialog.focusWidget() ? dialog.focusWidget() : &dialog;
  QTest::keyClick(target, Qt::Key_Return);
}

// Presses Return on the next modal dialog, one that a blocking exec() shows.
// A dialog that Return leaves open is rejected, so the exec() still returns.
class ReturnOnNextModal {
 public:
  ReturnOnNextModal() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible()) return;
      timer_.stop();
      pressed_ = true;
      pressReturn(*dialog);
      closedByReturn_ = !dialog->isVisible();
      if (!closedByReturn_) dialog->reject();
    });
    timer_.start();
  }
  bool pressed() const { return pressed_; }
  bool closedByReturn() const { return closedByReturn_; }

 private:
  QTimer timer_;
  bool pressed_ = false;
  bool closedByReturn_ = false;
};

}  // namespace ombrelith::ui::dialog_keys
