#pragma once

// The cloud folders sheet: what each cloud folder keeps on this computer,
// its large downloads with tick boxes, the folders that cannot be read, and
// "Remove Downloads…", which asks once.

#include <QDialog>
#include <QPointer>
#include <functional>
#include <string>

#include "UI/Pages/Storage/CloudFoldersModel.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QMessageBox;

namespace ombrelith::ui {

class CloudFoldersSheet final : public QDialog {
  Q_OBJECT

 public:
  CloudFoldersSheet(CloudFoldersModel& model, std::function<void(std::string)> toast, QWidget* parent = nullptr);

  static std::string unreadableText(const std::vector<storage::CloudFolder>& folders);

  // What the body shows: 0 spinner, 1 no cloud folders, 2 the sections.
  int page() const;
  QPushButton& removeButton() const { return *remove_; }
  QLabel& footer() const { return *footer_; }
  QMessageBox* confirmation() const;

 private:
  void refresh();
  void showConfirmation();

  CloudFoldersModel& model_;
  std::function<void(std::string)> toast_;
  QStackedWidget* body_;
  QVBoxLayout* sections_;
  QProgressBar* spinner_;
  QLabel* footer_;
  QPushButton* remove_;
  QPointer<QDialog> confirmation_;
};

}  // namespace ombrelith::ui
