#pragma once

// The Messages attachments sheet: how much room the attachments take, the
// three filters, the largest matching ones (300 at most; the move takes
// them all), and "Move to Trash…", which asks once. All state is the
// model's; the sheet writes only its flags and the filter.

#include <QDialog>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "UI/Pages/Storage/MessagesCleanupModel.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QMessageBox;

namespace ombrelith::ui {

class MessagesCleanupSheet final : public QDialog {
  Q_OBJECT

 public:
  static constexpr std::size_t rowCap = 300;

  MessagesCleanupSheet(MessagesCleanupModel& model, MessagesCleanupModel::Trasher trasher,
                       std::function<void(std::string)> toast, std::function<void(const std::string&)> reveal,
                       QWidget* parent = nullptr);

  static std::string capText(std::size_t count);
  static std::string matchingText(std::size_t count, std::uint64_t bytes);

  // What the body shows: 0 spinner, 1 the list, 2 no access, 3 not found.
  int page() const;
  QTreeWidget& table() const { return *table_; }
  QLabel& caption() const { return *caption_; }
  QLabel& footer() const { return *footer_; }
  QProgressBar& progress() const { return *progress_; }
  QPushButton& moveButton() const { return *move_; }
  QComboBox& agePicker() const { return *age_; }
  QComboBox& kindPicker() const { return *kind_; }
  QComboBox& sizePicker() const { return *size_; }
  QMessageBox* confirmation() const;

 private:
  void refresh();
  void showConfirmation();

  MessagesCleanupModel& model_;
  MessagesCleanupModel::Trasher trasher_;
  std::function<void(std::string)> toast_;
  std::function<void(const std::string&)> reveal_;
  QStackedWidget* body_;
  QLabel* summary_;
  QComboBox* age_;
  QComboBox* kind_;
  QComboBox* size_;
  QTreeWidget* table_;
  QLabel* caption_;
  QProgressBar* progress_;
  QLabel* footer_;
  QPushButton* move_;
  QPointer<QDialog> confirmation_;
  std::vector<storage::MessageAttachment> shown_;
};

}  // namespace ombrelith::ui
