#pragma once

// The card of the data moved on a metered connection: the session's total,
// since when, what Low Data Mode does, and the four apps that moved the most.
// It takes no room unless the machine is on a metered path with a session.

#include <QWidget>
#include <string>

#include "Core/Rules/HotspotSession.h"
#include "UI/Shared/Metrics/HotspotModel.h"

class QVBoxLayout;

namespace ombrelith::ui {

class AppHistoryModel;

namespace HotspotTexts {
inline constexpr int shownApps = 4;
std::string title();
std::string explanation(const core::HotspotSession& session, bool isConstrained);
}  // namespace HotspotTexts

class HotspotCard : public QWidget {
  Q_OBJECT

 public:
  HotspotCard(HotspotModel& model, AppHistoryModel& appHistory, QWidget* parent = nullptr);

  // Whether the model has something to show (the card is hidden otherwise).
  bool isShown() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  HotspotModel& model_;
  AppHistoryModel& appHistory_;
  QVBoxLayout* column_;
};

}  // namespace ombrelith::ui
