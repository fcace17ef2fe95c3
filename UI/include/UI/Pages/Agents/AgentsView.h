#pragma once

// The Agents page: a summary line, the table of coding agents at work (with
// what each started and a Stop… button) or, once a read found none, the
// empty state, and the "This week" card below. While on screen it counts
// itself among the model's viewers, so the agents are read every 3 seconds.

#include <QWidget>
#include <functional>

#include "Core/Foundation/Date.h"

class QLabel;
class QTableWidget;
class QTimer;

namespace ombrelith::ui {

class AgentsModel;
class AgentWeekCard;
class ConfirmedAction;
class PageServices;

// What the page uses of the app.
struct AgentsServices {
  AgentsModel& agents;
  // Where a stop is confirmed.
  ConfirmedAction& confirmedAction;
  // The toast a stop ends with, and the recorded history the week card
  // reads (again when its generation changes) on the runner.
  PageServices& pages;
};

class AgentsView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int compactBelow = 640;

  explicit AgentsView(const AgentsServices& services, QWidget* parent = nullptr);
  ~AgentsView() override;

  // The clock of the Running column (renders pin it).
  void setClock(std::function<core::Date()> now) { now_ = std::move(now); }

  QLabel* summaryLabel() const { return summary_; }
  QTableWidget* table() const { return table_; }
  QWidget* emptyState() const { return empty_; }
  AgentWeekCard* weekCard() const { return week_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void updateRunning();
  void setCounted(bool counted);

  AgentsModel& model_;
  ConfirmedAction& confirmedAction_;
  PageServices& services_;
  std::function<core::Date()> now_;
  QLabel* summary_;
  QTableWidget* table_;
  QWidget* empty_;
  AgentWeekCard* week_;
  QTimer* running_;
  bool counted_ = false;
};

}  // namespace ombrelith::ui
