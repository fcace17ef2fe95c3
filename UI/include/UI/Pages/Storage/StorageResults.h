#pragma once

// A finished scan on the Storage page: a one-line summary, the folders that
// grew since the last scan of the same root, the view picker (Map,
// Categories, Developer, Largest Files) and the chosen view.

#include <QWidget>
#include <string>

#include "Storage/StorageRecords.h"

class QButtonGroup;
class QLabel;
class QVBoxLayout;

namespace ombrelith::ui {

class StorageModel;

class StorageResults final : public QWidget {
  Q_OBJECT

 public:
  // "Home folder · 412 GB · 1,204,331 files · scanned in 4.2s".
  static std::string summary(const storage::StorageScan& scan);

  explicit StorageResults(StorageModel& model, QWidget* parent = nullptr);

  QWidget* tabView() const { return tabView_; }
  QLabel& summaryLabel() const { return *summary_; }
  QWidget* growthLine() const { return growth_; }

 private:
  void showScan();
  void showGrowth();
  void showTab();

  StorageModel& model_;
  QLabel* summary_;
  QButtonGroup* picker_;
  QVBoxLayout* column_;
  QWidget* growth_ = nullptr;
  QWidget* tabView_ = nullptr;
  const storage::StorageScan* shownScan_ = nullptr;
};

}  // namespace ombrelith::ui
