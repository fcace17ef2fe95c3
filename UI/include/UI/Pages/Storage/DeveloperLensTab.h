#pragma once

// The developer data of the scan that tools can rebuild: a card with the
// total and what the list is, then one row per place with what rebuilding
// it costs, a Show in Files and a Move to Trash button (after asking).

#include <QWidget>
#include <string>

class QLabel;
class QTreeWidget;
class QStackedLayout;

namespace ombrelith::ui {

class StorageModel;

class DeveloperLensTab final : public QWidget {
  Q_OBJECT

 public:
  static std::string headline(const StorageModel& model);

  explicit DeveloperLensTab(StorageModel& model, QWidget* parent = nullptr);

  QTreeWidget& table() const { return *table_; }
  bool showsPlaceholder() const;

 private:
  void reload();

  StorageModel& model_;
  QLabel* headline_;
  QWidget* spinner_;
  QTreeWidget* table_;
  QWidget* placeholder_;
};

}  // namespace ombrelith::ui
