#pragma once

// The one-line summary of an alert rule's condition for its threshold and
// window, shown under each rule in the Alerts pane, and the notice that
// notifications are off for the app.

#include <QWidget>
#include <string>
#include <string_view>

#include "Core/Rules/AlertRule.h"
#include "Core/Rules/AlertSettings.h"

namespace ombrelith::ui {

std::string ruleSummary(core::AlertRule rule, const core::RuleSettings& settings, std::string_view locale = {});

// A crossed-out bell, "Notifications are off for Ombrelith" and what that
// means. The desktop has no notification settings per app to send the user
// to, so there is no button.
class NotificationsOffNotice : public QWidget {
  Q_OBJECT

 public:
  explicit NotificationsOffNotice(QWidget* parent = nullptr);
};

}  // namespace ombrelith::ui
