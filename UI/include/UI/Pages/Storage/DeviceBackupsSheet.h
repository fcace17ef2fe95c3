#pragma once

// The device backups sheet: the backups of phones and tablets, newest
// first, and their downloaded software updates, each with a tick box; the
// ticked total and "Move to Trash…", which asks once.

#include <QDialog>
#include <QPointer>
#include <functional>
#include <string>

#include "UI/Pages/Storage/DeviceBackupsModel.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QMessageBox;

namespace ombrelith::ui {

class DeviceBackupsSheet final : public QDialog {
  Q_OBJECT

 public:
  DeviceBackupsSheet(DeviceBackupsModel& model, DeviceBackupsModel::Trasher trasher,
                     std::function<void(std::string)> toast, QWidget* parent = nullptr);

  // What the body shows: 0 spinner, 1 no access, 2 the sections.
  int page() const;
  QPushButton& moveButton() const { return *move_; }
  QLabel& footer() const { return *footer_; }
  QMessageBox* confirmation() const;

 private:
  void refresh();
  void showConfirmation();

  DeviceBackupsModel& model_;
  DeviceBackupsModel::Trasher trasher_;
  std::function<void(std::string)> toast_;
  QStackedWidget* body_;
  QVBoxLayout* sections_;
  QProgressBar* spinner_;
  QLabel* footer_;
  QPushButton* move_;
  QPointer<QDialog> confirmation_;
};

}  // namespace ombrelith::ui
