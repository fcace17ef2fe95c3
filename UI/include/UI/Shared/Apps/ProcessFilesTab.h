#pragma once

// The "Open Files" tab of the process details window: one row per file
// descriptor, filtered by path, with Show in Files and Copy Path(s) for the
// clicked row or the selection. The filter and the selection (by
// descriptor number) survive the 2-second refreshes. Unreadable
// descriptors show the notice instead of an empty table.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Projects/ProcessRecords.h"

class QLabel;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QTableWidget;

namespace ombrelith::ui {

class ProcessFilesTab : public QWidget {
  Q_OBJECT

 public:
  // Shows paths in the file manager: Show in Files, and the table's primary
  // action (a double-click, or Return on the selection), which acts on the
  // selection when the clicked row is in it.
  using Revealer = std::function<void(const std::vector<std::string>& paths)>;
  explicit ProcessFilesTab(Revealer reveal, QWidget* parent = nullptr);

  void show(const projects::ProcessDetails& details);
  void setQuery(const QString& query);

  // What shows, for tests.
  const std::vector<projects::ProcessDetails::OpenFile>& rows() const { return rows_; }
  bool showsNotice() const;
  bool showsEmptyState() const;
  QString emptyStateText() const;
  QString summaryText() const;
  const QTableWidget& table() const { return *table_; }
  std::set<std::int32_t> selectedDescriptors() const;
  void selectDescriptors(const std::set<std::int32_t>& fds);
  // The context menu for the descriptors (the clicked row, or the selection
  // holding it); the caller owns it.
  QMenu* menu(const std::vector<std::int32_t>& fds);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fill();

  Revealer reveal_;
  // The selection as it was when the mouse went down last and the time
  // before: the first press of a double-click is the one that changed it.
  std::set<std::int32_t> selectionAtPress_, selectionBeforeClick_;
  // The selection a double-click acted on, selected again after its release.
  std::optional<std::set<std::int32_t>> keepAfterRelease_;
  projects::ProcessDetails details_;
  std::vector<projects::ProcessDetails::OpenFile> rows_;
  // Listed below the files; they have no path to show or copy.
  std::vector<projects::ProcessDetails::OtherDescriptor> others_;
  QStackedWidget* stack_ = nullptr;
  QLineEdit* filter_ = nullptr;
  QLabel* summary_ = nullptr;
  QTableWidget* table_ = nullptr;
  QLabel* empty_ = nullptr;
};

}  // namespace ombrelith::ui
