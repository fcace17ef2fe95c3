#pragma once

// The "Open Files" tab of the process details window: one row per file
// descriptor, filtered by path, with Show in Files and Copy Path(s) for the
// clicked row or the selection. The filter and the selection (by
// descriptor number) survive the 2-second refreshes. Unreadable
// descriptors show the notice instead of an empty table.

#include <QWidget>
#include <cstdint>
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
  explicit ProcessFilesTab(QWidget* parent = nullptr);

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

 private:
  void fill();

  projects::ProcessDetails details_;
  std::vector<projects::ProcessDetails::OpenFile> rows_;
  QStackedWidget* stack_ = nullptr;
  QLineEdit* filter_ = nullptr;
  QLabel* summary_ = nullptr;
  QTableWidget* table_ = nullptr;
  QLabel* empty_ = nullptr;
};

}  // namespace ombrelith::ui
