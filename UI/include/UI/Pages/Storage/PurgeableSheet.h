#pragma once

// The purgeable space sheet: the volume's purgeable figure, the cloud files
// kept on this computer with their tick boxes, the local backup snapshots,
// and "Remove Downloads…", which asks once. All state is the model's.

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "UI/Pages/Storage/PurgeableModel.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QMessageBox;

namespace ombrelith::ui {

class PurgeableSheet final : public QDialog {
  Q_OBJECT

 public:
  PurgeableSheet(PurgeableModel& model, std::optional<std::uint64_t> purgeable, std::function<void(std::string)> toast,
                 QWidget* parent = nullptr);

  static std::string subtitle(std::optional<std::uint64_t> purgeable);

  // What the body shows: 0 spinner, 1 the sections.
  int page() const;
  QLabel& subtitleLabel() const { return *subtitle_; }
  QPushButton& removeButton() const { return *remove_; }
  QLabel& footer() const { return *footer_; }
  // The texts of the sections, top to bottom (for tests).
  QStringList sectionTexts() const;
  QPushButton* selectAllButton() const { return selectAll_; }
  QMessageBox* confirmation() const;

 private:
  void refresh();
  void showConfirmation();

  PurgeableModel& model_;
  std::function<void(std::string)> toast_;
  QLabel* subtitle_;
  QStackedWidget* body_;
  QWidget* sections_;
  QVBoxLayout* sectionColumn_;
  QPushButton* selectAll_ = nullptr;
  QProgressBar* spinner_;
  QLabel* footer_;
  QPushButton* remove_;
  QPointer<QDialog> confirmation_;
};

}  // namespace ombrelith::ui
