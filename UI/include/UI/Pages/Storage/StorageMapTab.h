#pragma once

// The first of the page's result views: the map of the focused folder in a
// card on the left, with the crumbs above it and a line naming the hovered
// slice below, and the focused folder's children on the right, with the
// count of unreadable folders under them.

#include <QWidget>
#include <optional>
#include <string>

#include "Storage/SunburstLayout.h"

class QLabel;
class QVBoxLayout;

namespace ombrelith::ui {

class NotReadableFooter;
class StorageChildrenList;
class StorageModel;
class StorageSunburst;

class StorageMapTab final : public QWidget {
  Q_OBJECT

 public:
  // The hovered slice's place: its path under the home folder, and for
  // folded or merged files what they stand for.
  static std::string hoverText(const storage::SunburstSegment& segment, const std::string& home);

  explicit StorageMapTab(StorageModel& model, QWidget* parent = nullptr);

  StorageSunburst& sunburst() const { return *sunburst_; }
  StorageChildrenList& list() const { return *list_; }
  NotReadableFooter* footer() const { return footer_; }
  QString hoverLine() const;

 private:
  void showHover();
  void showFooter();

  StorageModel& model_;
  StorageSunburst* sunburst_;
  StorageChildrenList* list_;
  QLabel* hoverName_;
  QLabel* hoverSize_;
  QVBoxLayout* right_;
  NotReadableFooter* footer_ = nullptr;
  QWidget* divider_ = nullptr;
};

}  // namespace ombrelith::ui
