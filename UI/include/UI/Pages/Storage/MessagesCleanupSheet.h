#pragma once

// The Messages attachments sheet: how much room the attachments take, the
// three filters, the largest matching ones (300 at most; the move takes
// them all), and "Move to Trash…", which asks once. All state is the
// model's; the sheet writes only its flags and the filter.

#include <functional>
#include <string>
#include <vector>

#include "UI/Pages/Storage/CleanupSheet.h"
#include "UI/Pages/Storage/MessagesCleanupModel.h"

class QComboBox;
class QTreeWidget;

namespace ombrelith::ui {

class MessagesCleanupSheet final : public CleanupSheet {
  Q_OBJECT

 public:
  static constexpr std::size_t rowCap = 300;

  MessagesCleanupSheet(MessagesCleanupModel& model, MessagesCleanupModel::Trasher trasher,
                       std::function<void(std::string)> toast, std::function<void(const std::string&)> reveal,
                       QWidget* parent = nullptr);

  static std::string capText(std::size_t count);
  static std::string matchingText(std::size_t count, std::uint64_t bytes);

  // What the body shows: 0 spinner, 1 the list, 2 no access, 3 not found.
  QTreeWidget& table() const { return *table_; }
  QLabel& caption() const { return *caption_; }
  QLabel& footer() const { return figures(); }
  QPushButton& moveButton() const { return actionButton(); }
  QComboBox& agePicker() const { return *age_; }
  QComboBox& kindPicker() const { return *kind_; }
  QComboBox& sizePicker() const { return *size_; }

 private:
  CleanupSheet::Status redraw();

  MessagesCleanupModel& model_;
  std::function<void(const std::string&)> reveal_;
  QLabel* summary_;
  QComboBox* age_;
  QComboBox* kind_;
  QComboBox* size_;
  QTreeWidget* table_;
  QLabel* caption_;
  std::vector<storage::MessageAttachment> shown_;
};

}  // namespace ombrelith::ui
