#pragma once

// The Alerts page: Recent, the alerts that fired lately grouped by day, each
// opening the place where it happened; and Rules, every alert rule with its
// switch and a one-line summary, plus a way into the alert settings. When
// the desktop's notification service does not answer, the page says so and
// offers the desktop's notification settings where there are some.

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/Alert.h"
#include "Core/Records/Stores.h"
#include "Core/Rules/AlertSettings.h"
#include "UI/Foundation/Required.h"
#include "UI/Shared/Alerts/DesktopPanels.h"
#include "UI/Shared/Alerts/NotificationsOffNotice.h"

class QButtonGroup;
class QObject;
class QScrollArea;
class QVBoxLayout;

namespace ombrelith::core {
class Preferences;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class AppNavigation;

// What the Alerts page uses of the app: the recent alerts, the alert
// settings and the notification permission, each with its change, and the
// navigation and preferences the Rules tab's button reaches the settings by.
struct AlertsPageServices {
  // Runs `changed` (for as long as `context` lives) when one of them changes.
  using Watch = Required<std::function<void(QObject& context, std::function<void()> changed)>>;

  AppNavigation& navigation;
  core::Preferences& preferences;
  Required<std::function<const std::vector<core::Alert>&()>> recentAlerts;
  Required<std::function<void()>> reloadRecentAlerts;
  Watch watchRecentAlerts;
  Required<std::function<const core::AlertSettings&()>> alertSettings;
  Required<std::function<void(core::AlertSettings settings)>> setAlertSettings;
  Watch watchAlertSettings;
  Required<std::function<core::NotificationPermission()>> notificationPermission;
  Required<std::function<void()>> refreshNotificationPermission;
  Watch watchNotificationPermission;
  // New history or new stores: the list is read again.
  Watch watchHistoryGeneration;
};

namespace AlertsPage {

inline constexpr int noticeMaxWidth = 560;

struct Day {
  core::Date day;  // the start of the local day
  std::vector<core::Alert> alerts;
  friend bool operator==(const Day&, const Day&) = default;
};
// Newest day first; inside a day newest first, equal times in loaded order.
std::vector<Day> alertsByDay(const std::vector<core::Alert>& alerts, const core::LocalCalendar& calendar);
// "Today", "Yesterday", else the weekday, month and day ("Tuesday, March 3").
std::string dayTitle(core::Date day, core::Date now, const core::LocalCalendar& calendar);
// The alert's time of day as the row shows it ("2:15 PM").
std::string timeText(core::Date at, const core::LocalCalendar& calendar);
// The settings with one rule switched: its entry replaced, or added with the
// rule's default threshold and window; everything else kept.
core::AlertSettings switched(const core::AlertSettings& settings, core::AlertRule rule, bool enabled);

}  // namespace AlertsPage

class AlertsView : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    std::function<core::Date()> now = [] { return core::ReferenceClock::now(); };
    core::LocalCalendar calendar = core::LocalCalendar::current();
    // Where the notice's button leads; found on the desktop by default.
    std::function<std::optional<DesktopPanel>()> notificationsPanel = [] { return ui::notificationsPanel(); };
  };

  explicit AlertsView(AlertsPageServices services, QWidget* parent = nullptr);
  AlertsView(AlertsPageServices services, Options options, QWidget* parent = nullptr);
  ~AlertsView() override;

  // What is on screen, for tests: the section titles and, per row, the
  // alert's title or the rule's title.
  std::vector<std::string> sectionTitles() const { return sectionTitles_; }
  bool showsEmptyState() const { return showsEmptyState_; }
  bool showsNotice() const { return showsNotice_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // Rebuilds once the current event is handled: a switch or button may be
  // the one that asked, and must outlive its own signal.
  void scheduleRebuild();
  void rebuild();
  void buildRecent(QVBoxLayout& column);
  void buildRules(QVBoxLayout& column);
  void buildEmptyState(QVBoxLayout& column);

  AlertsPageServices services_;
  Options options_;
  QButtonGroup* tabs_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  std::vector<std::string> sectionTitles_;
  bool showsEmptyState_ = false;
  bool showsNotice_ = false;
  bool rebuildPending_ = false;
  std::optional<bool> builtRecent_;  // whether the content was last built for Recent
};

}  // namespace ombrelith::ui
