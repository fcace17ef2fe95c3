#pragma once

// The folders from the scan's root down to the focused one above the map,
// each a button that zooms there, with a Back button to the enclosing
// folder. Six or more crumbs show the root, an ellipsis and the last four.
// The root of a startup-disk scan bears the startup disk's name.

#include <QWidget>
#include <string>
#include <vector>

#include "Storage/StorageRecords.h"

class QHBoxLayout;

namespace ombrelith::ui {

class StorageModel;

class StorageBreadcrumb final : public QWidget {
  Q_OBJECT

 public:
  struct Crumb {
    storage::NodeRef node;
    bool elidedBefore = false;  // the separator before it is an ellipsis
  };
  static std::vector<Crumb> shown(const std::vector<storage::NodeRef>& crumbs);

  explicit StorageBreadcrumb(StorageModel& model, QWidget* parent = nullptr);

 private:
  void rebuild();

  StorageModel& model_;
  QHBoxLayout* row_;
  std::string startupDiskName_;
};

}  // namespace ombrelith::ui
