#pragma once

// The device backups sheet: the backups of phones and tablets, newest
// first, and their downloaded software updates, each with a tick box; the
// ticked total and "Move to Trash…", which asks once.

#include <functional>
#include <string>

#include "UI/Pages/Storage/CleanupSheet.h"
#include "UI/Pages/Storage/DeviceBackupsModel.h"

namespace ombrelith::ui {

class DeviceBackupsSheet final : public CleanupSheet {
  Q_OBJECT

 public:
  DeviceBackupsSheet(DeviceBackupsModel& model, DeviceBackupsModel::Trasher trasher,
                     std::function<void(std::string)> toast, QWidget* parent = nullptr);

  // What the body shows: 0 spinner, 1 no access, 2 the sections.
  QPushButton& moveButton() const { return actionButton(); }
  QLabel& footer() const { return figures(); }

 private:
  CleanupSheet::Status redraw();

  DeviceBackupsModel& model_;
  QVBoxLayout* sections_;
};

}  // namespace ombrelith::ui
