#pragma once

// The sheet in which the user reviews an app's uninstall plan: the app and
// each leftover with its kind, place and size, a tick box each, the ticked
// total, a warning while the app runs, and "Move to Trash…", which asks once
// before anything moves. Everything is drawn from the uninstaller model.

#include <functional>
#include <optional>
#include <string>

#include "UI/Pages/Storage/CleanupSheet.h"
#include "UI/Pages/Storage/UninstallModel.h"

class QTreeWidget;

namespace ombrelith::ui {

class UninstallSheet final : public CleanupSheet {
  Q_OBJECT

 public:
  using RunningCheck = std::function<bool(const storage::UninstallPlan&)>;

  UninstallSheet(UninstallModel& model, UninstallModel::Trasher trasher, std::function<void(std::string)> toast,
                 QWidget* parent = nullptr, RunningCheck isRunning = appIsRunning);

  // Whether a process runs the bundle's executable (its /proc exe link).
  static bool appIsRunning(const storage::UninstallPlan& plan);

  QPushButton& moveButton() const { return actionButton(); }
  QTreeWidget& list() const { return *list_; }
  QLabel& footer() const { return figures(); }
  QLabel& warning() const { return *warning_; }

 private:
  std::optional<CleanupSheet::Status> redraw();

  UninstallModel& model_;
  RunningCheck isRunning_;
  QLabel* title_;
  QLabel* icon_;
  QTreeWidget* list_;
  QLabel* warning_;
  std::optional<storage::UninstallPlan> shownPlan_;
};

}  // namespace ombrelith::ui
