#pragma once

// The sheet of one file clean-up: the source's symbol, title and intro; a
// spinner while its finder runs, a panel when a folder cannot be read, an
// empty state, or the rows with their tick boxes; the ticked total, "Done"
// and "Move to Trash…", which asks once more before anything moves.

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "UI/Pages/Storage/FileCleanupModel.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QMessageBox;

namespace ombrelith::ui {

class FileCleanupSheet final : public QDialog {
  Q_OBJECT

 public:
  FileCleanupSheet(FileCleanupModel& model, FileCleanupModel::Trasher trasher, std::function<void(std::string)> toast,
                   std::function<void(const std::string&)> reveal, QWidget* parent = nullptr);

  static std::string confirmationTitle(std::uint64_t total);
  static std::string selectedText(std::uint64_t total);
  static std::string rowTitle(const FileCleanupRow& row);

  // What the body shows: 0 spinner, 1 no access, 2 empty, 3 the rows.
  int page() const;
  QPushButton& moveButton() const { return *move_; }
  QTreeWidget& list() const { return *list_; }
  QLabel& footer() const { return *footer_; }
  QMessageBox* confirmation() const;

 private:
  void refresh();
  void showConfirmation();

  FileCleanupModel& model_;
  FileCleanupModel::Trasher trasher_;
  std::function<void(std::string)> toast_;
  std::function<void(const std::string&)> reveal_;
  QStackedWidget* body_;
  QTreeWidget* list_;
  QLabel* footer_;
  QProgressBar* spinner_;
  QPushButton* move_;
  QPointer<QDialog> confirmation_;
  std::vector<FileCleanupRow> shownRows_;
};

}  // namespace ombrelith::ui
