#pragma once

// The column beside the Startup page's table that shows the selected item in
// full: who owns it and how that was told, what is wrong with it, what the
// user can do about it, the facts of its schedule and state, and its files.
// Its buttons reach the same model operations as the row menu, and its
// Disable… opens the page's confirmation. It keeps nothing: it is redrawn
// from the model whenever the selection or the items change.

#include <QScrollArea>
#include <string>
#include <vector>

#include "Startup/StartupItem.h"

class QPushButton;
class QVBoxLayout;

namespace ombrelith::ui {

class StartupModel;

class StartupDetail : public QScrollArea {
  Q_OBJECT

 public:
  static constexpr int leastWidth = 260, idealWidth = 290, mostWidth = 420;

  // One row of the facts or of the file list.
  struct Field {
    std::string label;
    std::string value;
    friend bool operator==(const Field&, const Field&) = default;
  };
  // What the item offers beside "Show in Files", and the note under it.
  enum class Offer { selfRegistered, enable, disable, systemFolder };

  explicit StartupDetail(StartupModel& model, QWidget* parent = nullptr);

  static std::vector<Field> facts(const startup::StartupItem& item);
  static std::vector<Field> fileFields(const startup::StartupItem& item);
  static Offer offer(const startup::StartupItem& item);
  static std::string actionNote(const startup::StartupItem& item);
  static std::string keepAliveText(const startup::KeepAlive& keepAlive);
  static std::string loginItemsText(startup::LoginItemsStatus status);

  // The buttons shown now, for tests: "Show in Files" first.
  const std::vector<QPushButton*>& buttons() const { return buttons_; }
  bool showsEmptyState() const { return empty_; }

 private:
  void rebuild();

  StartupModel& model_;
  std::vector<QPushButton*> buttons_;
  bool empty_ = true;
};

}  // namespace ombrelith::ui
