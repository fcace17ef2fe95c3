#include "UI/Foundation/ConfirmationButtons.h"

#include <QMessageBox>
#include <QPushButton>

namespace ombrelith::ui {

QPushButton* addCancelAsDefault(QMessageBox& box) {
  auto* cancel = box.addButton(QMessageBox::Cancel);
  // setDefaultButton also gives the button the focus: Return goes to the
  // focused button, which would press itself.
  box.setDefaultButton(cancel);
  box.setEscapeButton(cancel);
  return cancel;
}

}  // namespace ombrelith::ui
