#include "UI/Pages/NextMac/NextMacSheet.h"

#include "Foundation/Texts.h"
#include "UI/Pages/NextMac/NextMacModel.h"

namespace ombrelith::ui {

NextMacSheet::NextMacSheet(NextMacModel& model, QWidget* parent)
    : PlaceholderSheet("laptopcomputer", uiText("Your next computer"),
                       uiText("A one-page report of what to look for in your next computer: the kind of machine, "
                              "the processor, memory and storage, judged from how you used this one."),
                       parent),
      model_(model) {
  connect(this, &QDialog::finished, this, [this] { model_.setPresented(false); });
  connect(&model_, &NextMacModel::presentedChanged, this, [this] {
    if (!model_.isPresented() && isVisible()) reject();
  });
}

}  // namespace ombrelith::ui
