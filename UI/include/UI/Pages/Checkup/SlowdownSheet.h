#pragma once

// The "Why is my computer slow?" sheet, shown over the main window while the
// slowdown model is presented. For now it is the sheet's least form: its
// title and what the diagnosis will show. Closing it ends the presentation
// and any running diagnosis.

#include "UI/Foundation/PlaceholderSheet.h"

namespace ombrelith::ui {

class SlowdownModel;

class SlowdownSheet : public PlaceholderSheet {
  Q_OBJECT

 public:
  explicit SlowdownSheet(SlowdownModel& model, QWidget* parent = nullptr);

 private:
  SlowdownModel& model_;
};

}  // namespace ombrelith::ui
