#include "UI/Pages/Checkup/SheetConfirmation.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "UI/Foundation/ConfirmedAction.h"

namespace ombrelith::ui {

SheetConfirmation::SheetConfirmation(ConfirmedAction& flow, QWidget& sheet)
    : QObject(&sheet), flow_(flow), sheet_(sheet) {
  connect(&flow_, &ConfirmedAction::pendingChanged, this, &SheetConfirmation::present);
}

QMessageBox* SheetConfirmation::box() const { return box_.data(); }

void SheetConfirmation::present() {
  const auto& pending = flow_.pending();
  if (box_) box_->close();
  if (!pending || pending->presenter != ConfirmedAction::Presenter::sheet || !sheet_.isVisible()) return;
  auto* box = new QMessageBox(&sheet_);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setPalette(sheet_.palette());
  box->setIcon(QMessageBox::Warning);
  box->setTextFormat(Qt::PlainText);  // app and process names are outside text
  box->setText(QString::fromStdString(pending->title));
  const auto informative = QString::fromStdString(pending->message);
  box->setInformativeText(informative);
  for (auto* label : box->findChildren<QLabel*>())
    if (!informative.isEmpty() && label->text() == informative) label->setTextFormat(Qt::PlainText);
  auto* confirm = box->addButton(QString::fromStdString(pending->confirmTitle), QMessageBox::DestructiveRole);
  box->addButton(QMessageBox::Cancel);
  const auto id = pending->id;
  connect(box, &QMessageBox::finished, this, [this, box, confirm, id] {
    // Only the request this box showed is answered.
    if (!flow_.pending() || flow_.pending()->id != id) return;
    if (box->clickedButton() == confirm) {
      if (auto accepted = flow_.accept()) flow_.run(std::move(*accepted));
    } else {
      flow_.cancel();
    }
  });
  box_ = box;
  box->open();
}

}  // namespace ombrelith::ui
