#pragma once

// The purgeable space sheet: the volume's purgeable figure, the cloud files
// kept on this computer with their tick boxes, the local backup snapshots,
// and "Remove Downloads…", which asks once. All state is the model's.

#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "UI/Pages/Storage/CleanupSheet.h"
#include "UI/Pages/Storage/PurgeableModel.h"

namespace ombrelith::ui {

class PurgeableSheet final : public CleanupSheet {
  Q_OBJECT

 public:
  PurgeableSheet(PurgeableModel& model, std::optional<std::uint64_t> purgeable, std::function<void(std::string)> toast,
                 QWidget* parent = nullptr);

  static std::string subtitle(std::optional<std::uint64_t> purgeable);

  // What the body shows: 0 spinner, 1 the sections.
  QLabel& subtitleLabel() const { return *headTexts().front(); }
  QPushButton& removeButton() const { return actionButton(); }
  QLabel& footer() const { return figures(); }
  // The texts of the sections, top to bottom (for tests).
  QStringList sectionTexts() const;
  QPushButton* selectAllButton() const { return selectAll_; }

 private:
  CleanupSheet::Status redraw();

  PurgeableModel& model_;
  QVBoxLayout* sectionColumn_;
  QPushButton* selectAll_ = nullptr;
};

}  // namespace ombrelith::ui
