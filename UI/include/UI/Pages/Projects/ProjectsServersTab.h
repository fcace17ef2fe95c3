#pragma once

// The Projects page's Servers tab: the summary with Stop All… and Stop
// Idle…, the projects table (or the empty state once a read found none) and
// the model's toast at the bottom edge. While on screen it counts itself
// among the model's viewers, so the list is read every 5 seconds.

#include <QWidget>
#include <functional>

#include "Core/Foundation/Date.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ombrelith::ui {

class ConfirmedAction;
class ProjectsModel;
class ProjectsTable;
class ToastView;

class ProjectsServersTab final : public QWidget {
  Q_OBJECT

 public:
  ProjectsServersTab(ProjectsModel& model, ConfirmedAction& confirmedAction, QWidget* parent = nullptr);
  ~ProjectsServersTab() override;

  // The clock of the Up column (tests and renders pin it).
  void setClock(std::function<core::Date()> now) { now_ = std::move(now); }

  QLabel* summaryLabel() const { return summary_; }
  QPushButton* stopAllButton() const { return stopAll_; }
  QPushButton* stopIdleButton() const { return stopIdle_; }
  ProjectsTable* table() const { return table_; }
  QWidget* emptyState() const { return empty_; }
  ToastView* toastView() const { return toast_; }
  // Puts a section below the dev servers (the containers).
  void addBelow(QWidget* section);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refresh();
  void setCounted(bool counted);

  ProjectsModel& model_;
  ConfirmedAction& confirmedAction_;
  std::function<core::Date()> now_;
  QLabel* summary_;
  QPushButton* stopAll_;
  QPushButton* stopIdle_;
  ProjectsTable* table_;
  QWidget* empty_;
  ToastView* toast_;
  QVBoxLayout* column_;
  bool counted_ = false;
};

}  // namespace ombrelith::ui
