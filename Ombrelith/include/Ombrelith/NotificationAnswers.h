#pragma once

// What the app does when the user answers one of its notifications, on the
// main thread. An alert's click or Show opens the page that explains it with
// the app highlighted (the rule's page, or its History section; the metric's
// page when the alert names no rule); Mute Alerts for <app> mutes the app's
// alerts and leaves the windows alone; a notification that names a page (the
// held-alerts summary: Alerts, a history notice: History) opens that page.
// Whatever opens a page brings the main window forward, handing the desktop
// the activation token its notification service gave.

namespace ombrelith::alerts {
struct NotificationResponse;
}  // namespace ombrelith::alerts

namespace ombrelith::ui {
class AppServices;
}  // namespace ombrelith::ui

namespace ombrelith::shell {

void answerNotification(ui::AppServices& services, const alerts::NotificationResponse& response);

}  // namespace ombrelith::shell
