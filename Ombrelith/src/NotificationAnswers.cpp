#include "Ombrelith/NotificationAnswers.h"

#include <QGuiApplication>
#include <QString>
#include <optional>

#include "Alerts/NotificationDeliverer.h"
#include "UI/Shared/Alerts/RulePresentation.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shell/AppServices.h"

namespace ombrelith::shell {

namespace {

// The page a notification's "page" names; none for a value we never send.
std::optional<ui::SidebarItem> notificationPage(const std::string& value) {
  if (value == alerts::AlertDeepLink::alertsPage) return ui::SidebarItem::alerts;
  if (value == alerts::AlertDeepLink::historyPage) return ui::SidebarItem::history;
  return std::nullopt;
}

// A Wayland compositor lets a window take the focus only with a token of
// the input that asked for it; Qt's Wayland platform uses the one in
// XDG_ACTIVATION_TOKEN when the window next asks to be activated. X11 needs
// none: raising and activating the window is enough there.
void useActivationToken(const std::string& token) {
  if (token.empty() || QGuiApplication::platformName() != QLatin1String("wayland")) return;
  qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(token));
}

}  // namespace

void answerNotification(ui::AppServices& services, const alerts::NotificationResponse& response) {
  auto& navigation = services.navigation();
  if (const auto page = response.userInfo.find(std::string(alerts::AlertDeepLink::pageKey));
      page != response.userInfo.end()) {
    const auto item = notificationPage(page->second);
    if (!item) return;
    if (*item == ui::SidebarItem::alerts) {
      // The summary of alerts held back while presenting: the page is
      // selected for when the window is next shown, and no window opens; the
      // presentation may still be on.
      navigation.setSelection(*item);
      return;
    }
    useActivationToken(response.activationToken);
    navigation.open(*item);
    return;
  }
  // A digest, or anything else that names no alert, opens nothing.
  const auto link = alerts::AlertDeepLink::parse(response.userInfo);
  if (!link) return;
  switch (alerts::notificationAction(response.actionIdentifier)) {
    case alerts::AlertNotificationAction::show:
      useActivationToken(response.activationToken);
      if (link->rule)
        navigation.open(*link->rule, link->appID);
      else
        navigation.open(ui::sidebarItem(link->metric), link->appID);
      break;
    case alerts::AlertNotificationAction::mute:
      services.setAlertsMuted(true, link->appID);
      break;
    case alerts::AlertNotificationAction::ignore:
      break;
  }
}

}  // namespace ombrelith::shell
