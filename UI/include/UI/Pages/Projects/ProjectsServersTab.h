#pragma once

// The Projects page's Servers tab: the summary with Stop All… and Stop
// Idle…, the projects table (or the empty state once a read found none) and
// the model's toast at the bottom edge. While on screen it counts itself
// among the model's viewers, so the list is read every 5 seconds.

#include <functional>

#include "Core/Foundation/Date.h"
#include "UI/Pages/Projects/ProjectsListTab.h"

class QPushButton;

namespace ombrelith::ui {

class ConfirmedAction;
class ProjectsModel;
class ProjectsTable;
class ToastView;

class ProjectsServersTab final : public ProjectsListTab {
  Q_OBJECT

 public:
  ProjectsServersTab(ProjectsModel& model, ConfirmedAction& confirmedAction, QWidget* parent = nullptr);
  ~ProjectsServersTab() override;

  // The clock of the Up column (tests and renders pin it).
  void setClock(std::function<core::Date()> now) { now_ = std::move(now); }

  QPushButton* stopAllButton() const { return stopAll_; }
  QPushButton* stopIdleButton() const { return stopIdle_; }
  ProjectsTable* table() const;
  ToastView* toastView() const { return toast_; }
  // Puts a section below the dev servers (the containers).
  void addBelow(QWidget* section);

 private:
  Shown redraw(core::Date now);
  void setCounted(bool counted);

  ProjectsModel& model_;
  ConfirmedAction& confirmedAction_;
  std::function<core::Date()> now_;
  QPushButton* stopAll_;
  QPushButton* stopIdle_;
  ToastView* toast_;
  bool counted_ = false;
};

}  // namespace ombrelith::ui
