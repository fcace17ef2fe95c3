#pragma once

// The cloud folders sheet: what each cloud folder keeps on this computer,
// its large downloads with tick boxes, the folders that cannot be read, and
// "Remove Downloads…", which asks once.

#include <functional>
#include <string>
#include <vector>

#include "UI/Pages/Storage/CleanupSheet.h"
#include "UI/Pages/Storage/CloudFoldersModel.h"

namespace ombrelith::ui {

class CloudFoldersSheet final : public CleanupSheet {
  Q_OBJECT

 public:
  CloudFoldersSheet(CloudFoldersModel& model, std::function<void(std::string)> toast, QWidget* parent = nullptr);

  static std::string unreadableText(const std::vector<storage::CloudFolder>& folders);

  // What the body shows: 0 spinner, 1 no cloud folders, 2 the sections.
  QPushButton& removeButton() const { return actionButton(); }
  QLabel& footer() const { return figures(); }

 private:
  CleanupSheet::Status redraw();

  CloudFoldersModel& model_;
  QVBoxLayout* sections_;
};

}  // namespace ombrelith::ui
