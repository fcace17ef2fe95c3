#pragma once

// How the scanned space divides into the eight file categories: a stacked
// bar with its legend over a note on how files are sorted (or that moves
// since the scan are not counted yet), and a table of every category.

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "Storage/StorageRecords.h"
#include "UI/Pages/Storage/SegmentedBar.h"

class QTreeWidget;
class QLabel;

namespace ombrelith::ui {

class StorageCategoriesTab final : public QWidget {
  Q_OBJECT

 public:
  static std::uint64_t total(const std::vector<storage::CategoryTotal>& categories);
  static double share(std::uint64_t bytes, std::uint64_t total);
  // "<1%", "1%", "0%", or the dash for a zero total.
  static std::string shareText(std::uint64_t bytes, std::uint64_t total);
  // The bar's segments: categories with bytes, their share of max(total, 1).
  static std::vector<SegmentedBar::Segment> barSegments(const std::vector<storage::CategoryTotal>& categories,
                                                        std::uint64_t total);
  static const std::string& footnote(const storage::StorageScan& scan);

  explicit StorageCategoriesTab(std::shared_ptr<const storage::StorageScan> scan, QWidget* parent = nullptr);

  QTreeWidget& table() const { return *table_; }
  QLabel& note() const { return *note_; }

 private:
  std::shared_ptr<const storage::StorageScan> scan_;
  QTreeWidget* table_;
  QLabel* note_;
};

}  // namespace ombrelith::ui
