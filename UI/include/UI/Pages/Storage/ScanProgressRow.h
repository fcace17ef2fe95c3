#pragma once

// A running scan's line: a busy indicator, the files and bytes counted so
// far and the folder being read (shortened in the middle, the home folder
// as "~"), or "Starting…" before the first report.

#include <QWidget>
#include <optional>
#include <string>

#include "Storage/StorageRecords.h"

class QLabel;

namespace ombrelith::ui {

class CardElidedLabel;

class ScanProgressRow : public QWidget {
  Q_OBJECT

 public:
  explicit ScanProgressRow(QWidget* parent = nullptr);
  void setProgress(const std::optional<storage::StorageScanProgress>& progress, const std::string& home);

  QString figuresText() const;
  QString pathText() const;

 private:
  QLabel* figures_;
  QLabel* path_;
};

}  // namespace ombrelith::ui
