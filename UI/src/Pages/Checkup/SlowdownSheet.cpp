/*
 * Ties the dialog to the model's presented flag both ways: closing the sheet clears the flag, and
 * clearing the flag closes the sheet.
 */
#include "UI/Pages/Checkup/SlowdownSheet.h"

#include "Foundation/Texts.h"
#include "UI/Pages/Checkup/SlowdownModel.h"

namespace ombrelith::ui {

SlowdownSheet::SlowdownSheet(SlowdownModel& model, QWidget* parent)
    : PlaceholderSheet("gauge.with.needle", uiText("Why is my computer slow?"),
                       uiText("Ombrelith will watch your computer for a few seconds, then list what slows it down, "
                              "most important first, each with one thing to do about it."),
                       parent),
      model_(model) {
  // However the sheet goes, the presentation and its diagnosis end.
  connect(this, &QDialog::finished, this, [this] {
    if (model_.task) model_.task->cancel();
    model_.task.reset();
    model_.setPresented(false);
  });
  connect(&model_, &SlowdownModel::presentedChanged, this, [this] {
    // The finished signal arrives after the dialog has hidden, so a change signalled by
    // setPresented(false) above finds it invisible and does not reject it again.
    if (!model_.isPresented() && isVisible()) reject();
  });
}

}  // namespace ombrelith::ui
