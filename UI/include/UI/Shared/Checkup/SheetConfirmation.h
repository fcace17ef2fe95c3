#pragma once

// Shows the shared confirm-then-terminate flow's requests addressed to
// sheets over the sheet that owns this object: a warning box with the
// request's title, message and confirm button. Confirming runs the request;
// anything else cancels it. A request answered or replaced elsewhere closes
// the box.

#include <QObject>
#include <QPointer>

class QMessageBox;
class QWidget;

namespace ombrelith::ui {

class ConfirmedAction;

class SheetConfirmation : public QObject {
  Q_OBJECT

 public:
  SheetConfirmation(ConfirmedAction& flow, QWidget& sheet);

  // The box while it is up.
  QMessageBox* box() const;

 private:
  void present();

  ConfirmedAction& flow_;
  QWidget& sheet_;
  QPointer<QMessageBox> box_;
};

}  // namespace ombrelith::ui
