#pragma once

// The external drives card: every drive plugged in now or before, with its
// space and health; a drive not plugged in can be forgotten from its row's
// context menu. The list is read each time the card comes on screen.

#include <QWidget>

class QVBoxLayout;

namespace ombrelith::ui {

class MountedDrivesModel;

class ExternalDrivesCard : public QWidget {
  Q_OBJECT

 public:
  explicit ExternalDrivesCard(MountedDrivesModel& model, QWidget* parent = nullptr);

  // The rows as shown: each drive's name, status line, space and health.
  QStringList rowTexts() const;
  // The context-menu items of a row ("Forget This Drive", or none).
  QStringList menuItems(int row) const;
  // What the row's menu item does.
  void forgetRow(int row);

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();

  MountedDrivesModel& model_;
  QVBoxLayout* rows_;
};

}  // namespace ombrelith::ui
