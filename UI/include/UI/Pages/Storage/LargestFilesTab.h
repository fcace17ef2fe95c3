#pragma once

// The scan's largest files, largest first: name, folder, kind and size, one
// row selected at a time. Space previews the selected file, Ctrl+Delete asks
// to move it to the Trash, its menu holds the item actions, and a row drags
// out as the file.

#include <QTreeWidget>
#include <memory>

#include "Storage/StorageRecords.h"

namespace ombrelith::ui {

class StorageModel;

class LargestFilesTab final : public QTreeWidget {
  Q_OBJECT

 public:
  LargestFilesTab(StorageModel& model, std::shared_ptr<const storage::StorageScan> scan, QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
  QStringList mimeTypes() const override;

 private:
  void showSelection();

  StorageModel& model_;
  std::shared_ptr<const storage::StorageScan> scan_;
};

}  // namespace ombrelith::ui
