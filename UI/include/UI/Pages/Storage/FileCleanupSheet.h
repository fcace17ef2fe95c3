#pragma once

// The sheet of one file clean-up: the source's symbol, title and intro; a
// spinner while its finder runs, a panel when a folder cannot be read, an
// empty state, or the rows with their tick boxes; the ticked total, "Done"
// and "Move to Trash…", which asks once more before anything moves.

#include <functional>
#include <string>
#include <vector>

#include "UI/Pages/Storage/CleanupSheet.h"
#include "UI/Pages/Storage/FileCleanupModel.h"

class QTreeWidget;

namespace ombrelith::ui {

class FileCleanupSheet final : public CleanupSheet {
  Q_OBJECT

 public:
  FileCleanupSheet(FileCleanupModel& model, FileCleanupModel::Trasher trasher, std::function<void(std::string)> toast,
                   std::function<void(const std::string&)> reveal, QWidget* parent = nullptr);

  static std::string confirmationTitle(std::uint64_t total);
  static std::string selectedText(std::uint64_t total);
  static std::string rowTitle(const FileCleanupRow& row);

  // What the body shows: 0 spinner, 1 no access, 2 empty, 3 the rows.
  QPushButton& moveButton() const { return actionButton(); }
  QTreeWidget& list() const { return *list_; }
  QLabel& footer() const { return figures(); }

 private:
  CleanupSheet::Status redraw();

  FileCleanupModel& model_;
  std::function<void(const std::string&)> reveal_;
  QTreeWidget* list_;
  std::vector<FileCleanupRow> shownRows_;
};

}  // namespace ombrelith::ui
