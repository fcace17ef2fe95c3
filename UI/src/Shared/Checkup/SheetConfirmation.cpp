/*
 * Shows a flow's pending confirmation as a message box over one sheet, following each
 * pendingChanged signal.
 */
#include "UI/Shared/Checkup/SheetConfirmation.h"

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
  // Closed before the checks, so a request that was cleared or belongs to another presenter also
  // takes the old box down.
  if (box_) box_->close();
  if (!pending || pending->presenter != ConfirmedAction::Presenter::sheet || !sheet_.isVisible()) return;
  box_ = openConfirmationBox(flow_, sheet_);
}

}  // namespace ombrelith::ui
