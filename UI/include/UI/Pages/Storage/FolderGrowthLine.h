#pragma once

// Under the scan's summary: the folders that grew most since the previous
// scan of the same place, each a link that shows it in the map (three at
// most), or a sentence that nothing grew by half a gigabyte. Which folders
// count as grown is the growth log's decision; the line only words them.

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Storage/FolderGrowth.h"

class QAbstractButton;

namespace ombrelith::ui {

class FolderGrowthLine final : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::size_t shownFolders = 3;

  FolderGrowthLine(core::Date since, std::vector<storage::FolderGrowth> folders,
                   std::function<void(const storage::FolderGrowth&)> show, QWidget* parent = nullptr);

  // "Grew since {date}:" with folders, else the "Nothing grew…" sentence.
  static std::string text(core::Date since, bool grew);
  // A folder's link: its name, a space, "+" and the growth.
  static std::string label(const storage::FolderGrowth& folder);
  // The day alone, abbreviated, in the local zone.
  static std::string dateText(core::Date date);

  const std::vector<QAbstractButton*>& links() const { return links_; }

 private:
  std::vector<QAbstractButton*> links_;
};

}  // namespace ombrelith::ui
