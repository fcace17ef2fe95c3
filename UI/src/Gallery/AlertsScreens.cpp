// The Alerts page's screens for the gallery: Recent with alerts of today,
// yesterday and earlier, with and without the notifications notice; Recent
// empty; and the Rules tab.

#include <QCoreApplication>

#include "Core/Records/Alert.h"
#include "Core/Records/Stores.h"
#include "Core/Rules/AlertState.h"
#include "Simulated/SimulatedServices.h"
#include "UI/Gallery/ScreenGallery.h"
#include "UI/Pages/Alerts/AlertsView.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactory.h"

namespace ombrelith::ui {

namespace {

constexpr int alertsPageWidth = 760, alertsPageHeight = 640;

// Gives the same answer whenever it is asked, so the notice in a picture depends on the screen
// being drawn and not on the desktop's real setting.
class AlertsFixedPermission final : public core::NotificationPermissionSource {
 public:
  explicit AlertsFixedPermission(core::NotificationPermission answer) : answer_(answer) {}
  core::NotificationPermission permission() override { return answer_; }

 private:
  core::NotificationPermission answer_;
};

// A fixed moment, 15:20 in UTC, used both to date the samples and as the page's own clock, so ages
// and day headings come out the same on each run.
core::Date alertsGalleryNow() { return core::LocalCalendar("UTC").date(2026, 3, 4, 15, 20); }

void recordAlertsSamples(AppServices& services) {
  struct Sample {
    core::AlertRule rule;
    const char* app;
    const char* title;
    const char* body;
    double hoursAgo;
  };
  // The ages are chosen around 15:20: 0.5 and 3 hours fall at 14:50 and 12:20 today, 20 and 26
  // hours at 19:20 and 13:20 yesterday, and 120 hours five days back. Moving the fixed clock can
  // push a sample into another group.
  const Sample samples[] = {
      {core::AlertRule::highCPU, "Firefox", "Firefox is using a lot of CPU", "82% on average for 10 minutes.", 0.5},
      {core::AlertRule::growingMemory, "Slack", "Slack keeps growing", "+1.2 GB over 30 minutes, still growing.", 3},
      {core::AlertRule::overheating, "", "Your computer slowed down to cool",
       "It was held back for 6 of the last 10 minutes.", 20},
      {core::AlertRule::diskLow, "", "Startup disk almost full", "Only 8.4 GB free.", 26},
      {core::AlertRule::appCrashing, "Files", "Files keeps crashing", "It crashed 3 times today.", 120},
  };
  auto log = services.alertLog();
  // Without a log nothing is recorded and the page is drawn empty.
  if (!log) return;
  for (const auto& sample : samples) {
    core::Alert alert;
    alert.id = core::UUID::random();
    alert.rule = sample.rule;
    alert.app.id = sample.app;
    alert.app.name = sample.app;
    alert.firedAt = alertsGalleryNow() - core::ReferenceClock::duration(sample.hoursAgo * 3600);
    alert.title = sample.title;
    alert.body = sample.body;
    (void)log->recordAlert(alert);
  }
}

// The stores, the permission and the tab are set on the shared services before the view is built,
// and the picture is taken before the permission is put back.
QImage drawAlertsPage(ScreenStage& stage, AlertsTab tab, bool withAlerts, bool notificationsOff) {
  auto& services = stage.services();
  // Every look starts from an alert log of its own.
  services.replaceStores(services.history(), std::make_shared<simulated::SimulatedAlertStateStore>());
  // Has to follow the change of stores, since the samples go to whichever log the services hold at
  // that moment.
  if (withAlerts) recordAlertsSamples(services);
  services.setNotificationPermissionSource(std::make_shared<AlertsFixedPermission>(
      notificationsOff ? core::NotificationPermission::denied : core::NotificationPermission::allowed));
  services.refreshNotificationPermission();
  // Lets pending events from the permission refresh run before the page is made.
  settleScreenEvents();
  services.navigation().setAlertsTab(tab);
  AlertsView::Options options;
  // The clock and the calendar are set together: with the machine's own time zone, a sample near
  // midnight could land on a different day.
  options.now = alertsGalleryNow;
  options.calendar = core::LocalCalendar("UTC");
  options.notificationsPanel = [] { return DesktopPanel{"gnome-control-center", {"notifications"}}; };
  AlertsView page(alertsPageServices(services), options);
  page.resize(alertsPageWidth, alertsPageHeight);
  auto image = stage.grab(page);
  // The screens after this one see notifications allowed again.
  services.setNotificationPermissionSource(
      std::make_shared<AlertsFixedPermission>(core::NotificationPermission::allowed));
  // The image is already taken, so this refresh affects only later screens.
  services.refreshNotificationPermission();
  settleScreenEvents();
  return image;
}

}  // namespace

// Each entry draws only when its function is run. The two flags passed on are whether to record
// the samples and whether notifications are denied.
void addAlertsScreens(ScreenList& list) {
  list.push_back({"alerts", "recent", {1}, [](ScreenStage& stage) {
                    return drawAlertsPage(stage, AlertsTab::recent, true, false);
                  }});
  list.push_back({"alerts", "recent-notice", {1}, [](ScreenStage& stage) {
                    return drawAlertsPage(stage, AlertsTab::recent, true, true);
                  }});
  list.push_back({"alerts", "recent-empty", {1}, [](ScreenStage& stage) {
                    return drawAlertsPage(stage, AlertsTab::recent, false, false);
                  }});
  list.push_back({"alerts", "recent-empty-notice", {1}, [](ScreenStage& stage) {
                    return drawAlertsPage(stage, AlertsTab::recent, false, true);
                  }});
  list.push_back({"alerts", "rules", {1}, [](ScreenStage& stage) {
                    return drawAlertsPage(stage, AlertsTab::rules, false, false);
                  }});
  list.push_back({"alerts", "rules-notice", {1}, [](ScreenStage& stage) {
                    return drawAlertsPage(stage, AlertsTab::rules, false, true);
                  }});
}

}  // namespace ombrelith::ui
