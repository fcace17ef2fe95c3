#pragma once

// The containers under the dev servers of the Projects page's Servers tab:
// a one-line notice while no engine answers, else a header with the engine
// and its counts, a Show Stopped checkbox while any container is stopped,
// and the containers grouped by compose project with Restart… and Stop…
// buttons. Nothing stands before the model's first answer. The model's
// toast shows at the section's bottom edge; its restart confirmations show
// over the window. While on screen it counts itself among the model's
// viewers, so the engine is asked every 5 seconds.

#include <QColor>
#include <QWidget>

#include "Docker/Container.h"
#include "UI/Foundation/Tokens.h"

class QCheckBox;
class QLabel;
class QMessageBox;
class QTreeWidget;

namespace ombrelith::ui {

class ConfirmedAction;
class ContainersModel;
class ToastView;

// The dot colour of a state: green while running, yellow while paused or
// restarting, else the secondary colour faded (less with increased contrast).
QColor containerStateColor(docker::Container::State state, ColorScheme scheme, Contrast contrast);

class ContainersSection final : public QWidget {
  Q_OBJECT

 public:
  ContainersSection(ContainersModel& model, ConfirmedAction& confirmedAction, QWidget* parent = nullptr);
  ~ContainersSection() override;

  QLabel* notice() const { return notice_; }
  QWidget* header() const { return header_; }
  QLabel* headerLabel() const { return headerLabel_; }
  QCheckBox* showStopped() const { return showStopped_; }
  QTreeWidget* table() const { return table_; }
  ToastView* toastView() const { return toast_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refresh();
  void setCounted(bool counted);
  void presentRestart();

  ContainersModel& model_;
  ConfirmedAction& confirmedAction_;
  QWidget* noticeRow_;
  QLabel* notice_;
  QWidget* header_;
  QLabel* headerLabel_;
  QCheckBox* showStopped_;
  QTreeWidget* table_;
  ToastView* toast_;
  QMessageBox* restartBox_ = nullptr;
  bool counted_ = false;
};

}  // namespace ombrelith::ui
