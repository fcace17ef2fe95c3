#pragma once

// Under the scan's summary: the folders that grew since the previous scan of
// the same root, each a button that shows it in the map, or a note that
// nothing grew by more than half a gigabyte.

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Storage/FolderGrowth.h"

namespace ombrelith::ui {

class FolderGrowthLine final : public QWidget {
  Q_OBJECT

 public:
  FolderGrowthLine(core::Date since, std::vector<storage::FolderGrowth> folders,
                   std::function<void(const storage::FolderGrowth&)> show, QWidget* parent = nullptr);

  static std::string text(core::Date since, bool grew);
};

}  // namespace ombrelith::ui
