#pragma once

// The "Your next computer" report sheet, shown over the main window while the
// next-computer model is presented. For now it is the sheet's least form: its
// title and what the report will say. Closing it ends the presentation.

#include "UI/Foundation/PlaceholderSheet.h"

namespace ombrelith::ui {

class NextMacModel;

class NextMacSheet : public PlaceholderSheet {
  Q_OBJECT

 public:
  explicit NextMacSheet(NextMacModel& model, QWidget* parent = nullptr);

 private:
  NextMacModel& model_;
};

}  // namespace ombrelith::ui
