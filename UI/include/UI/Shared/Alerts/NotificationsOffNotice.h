#pragma once

#include <QWidget>
#include <optional>

#include "UI/Shared/Alerts/DesktopPanels.h"

namespace ombrelith::ui {

// The notice shown while notifications are off, also usable by the alert
// settings pane. Its button opens the desktop's notification settings and is
// left out where the desktop has none.
class NotificationsOffNotice : public QWidget {
  Q_OBJECT

 public:
  explicit NotificationsOffNotice(std::optional<DesktopPanel> panel, QWidget* parent = nullptr);
  bool offersSettings() const { return panel_.has_value(); }

 private:
  std::optional<DesktopPanel> panel_;
};

}  // namespace ombrelith::ui
