#pragma once

// Fired alerts as desktop notifications, and the user's answers read back.
//
// Each alert's app has a category: two buttons, "Show" and "Mute Alerts for
// <app>". The desktop's notification service keeps no categories, so the
// registry is our own bookkeeping (the 32 most recently alerted apps) and
// each notification carries its category's buttons itself. A notification's
// user info (which app, metric and rule it is about) stays in this process,
// keyed by the service's id, and is handed back with the button the user chose.

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Alerts/DesktopNotifications.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/Alert.h"
#include "Core/Records/AppIdentity.h"
#include "Core/Records/Metric.h"
#include "Core/Records/Stores.h"
#include "Core/Rules/AlertRule.h"

namespace ombrelith::alerts {

using UserInfo = std::map<std::string, std::string>;
// A user-info value as a notification may carry it.
using UserInfoValue = std::variant<std::string, std::int64_t, double, bool>;

// What the user did with a notification.
enum class AlertNotificationAction { show, mute, ignore };

inline constexpr std::string_view alertShowIdentifier = "app.ombrelith.alert.show";
inline constexpr std::string_view alertMuteIdentifier = "app.ombrelith.alert.mute";
// The key of a click on the notification itself.
inline constexpr std::string_view defaultActionIdentifier = "default";

AlertNotificationAction notificationAction(std::string_view actionIdentifier);

// Which alert a notification came from.
struct AlertLink {
  std::string appID;  // never empty
  core::Metric metric = core::Metric::cpu;
  std::optional<core::AlertRule> rule;

  friend bool operator==(const AlertLink&, const AlertLink&) = default;
};
OMBRELITH_RECORD(AlertLink, appID, metric, rule);

struct AlertDeepLink {
  AlertDeepLink() = delete;
  static constexpr std::string_view appIDKey = "appID";
  static constexpr std::string_view metricKey = "metric";
  static constexpr std::string_view ruleKey = "rule";
  static constexpr std::string_view pageKey = "page";
  static constexpr std::string_view alertsPage = "alerts";
  static constexpr std::string_view historyPage = "history";

  static UserInfo userInfo(const core::Alert& alert);
  // The alert a notification's user info names; absent for any other
  // notification (a digest, a summary) or a missing or invalid app or metric.
  // A rule that names no rule only leaves the link without one.
  static std::optional<AlertLink> parse(const std::map<std::string, UserInfoValue>& userInfo);
  static std::optional<AlertLink> parse(const UserInfo& userInfo);
};

struct NotificationAction {
  std::string identifier;
  std::string title;
  bool foreground = false;  // brings the app to the front

  friend bool operator==(const NotificationAction&, const NotificationAction&) = default;
};
OMBRELITH_RECORD(NotificationAction, identifier, title, foreground);

struct NotificationCategory {
  std::string identifier;
  std::vector<NotificationAction> actions;

  friend bool operator==(const NotificationCategory&, const NotificationCategory&) = default;
};
OMBRELITH_RECORD(NotificationCategory, identifier, actions);

// The apps whose categories are registered, most recently alerted last,
// unique by id, at most 32. Safe from any thread.
class AlertCategoryRegistry {
 public:
  static constexpr std::size_t capacity = 32;

  // Makes the app the most recently alerted one. True when the list (and so
  // the registered set) changed; an alert for the app alerted last, under
  // the same name and icon, changes nothing.
  bool registerApp(const core::AppIdentity& app);
  std::vector<core::AppIdentity> apps() const;
  // The category of the app, if it is registered.
  std::optional<NotificationCategory> registered(const std::string& appID) const;
  // How many times the set was replaced.
  std::int64_t registrations() const;

  // The category of an app: its identifier and the Show and Mute buttons,
  // their titles looked up afresh.
  static NotificationCategory category(const core::AppIdentity& app);

 private:
  mutable std::mutex mutex_;
  std::vector<core::AppIdentity> apps_;
  std::vector<NotificationCategory> categories_;
  std::int64_t registrations_ = 0;
};

// One notification as this system builds it, before the desktop's form.
struct NotificationRequest {
  std::string identifier;
  std::string title;
  std::string body;
  std::string threadIdentifier;
  std::string categoryIdentifier;
  UserInfo userInfo;

  friend bool operator==(const NotificationRequest&, const NotificationRequest&) = default;
};
OMBRELITH_RECORD(NotificationRequest, identifier, title, body, threadIdentifier, categoryIdentifier, userInfo);

// The user answered one of our notifications.
struct NotificationResponse {
  UserInfo userInfo;             // the notification's
  std::string actionIdentifier;  // the click on the notification itself is defaultActionIdentifier
  // What the service gave for bringing the app's window forward; empty when
  // it gave nothing.
  std::string activationToken;

  friend bool operator==(const NotificationResponse&, const NotificationResponse&) = default;
};

class NotificationDeliverer final : public core::AlertDeliverer {
 public:
  // Called on the notification service's thread for each answer to a
  // notification this deliverer posted; answers to other programs'
  // notifications, or to ones already closed, never reach it.
  using ResponseHandler = std::function<void(const NotificationResponse& response)>;

  // `answered` hears the user's answers. `desktopEntry` is this program's
  // desktop id, which the service uses to name and badge the sender.
  NotificationDeliverer(std::shared_ptr<DesktopNotifications> service, ResponseHandler answered,
                        std::string desktopEntry = "ombrelith");
  ~NotificationDeliverer() override;

  // Registers the app's category when needed, then posts the alert.
  std::expected<void, core::DeliveryError> deliver(const core::Alert& alert) override;
  // Desktops ask no permission: allowed exactly when a notification service answers.
  bool requestAuthorization();
  // Digests and summaries: no buttons but the click, and user info that opens a page.
  std::expected<void, core::DeliveryError> postDigest(const std::string& title, const std::string& body);
  std::expected<void, core::DeliveryError> postHeldSummary(const std::string& title, const std::string& body);
  // What befell the history file (damage, a full disk), opening the History page.
  std::expected<void, core::DeliveryError> postHistoryNotice(const std::string& title, const std::string& body);

  static NotificationRequest request(const core::Alert& alert);
  // The desktop form of a request with its category's buttons.
  DesktopNotification desktopForm(const NotificationRequest& request,
                                  const std::optional<NotificationCategory>& category) const;

  AlertCategoryRegistry& categories() { return *categories_; }

  struct Responses;

 private:
  std::expected<void, core::DeliveryError> post(const NotificationRequest& request,
                                                const std::optional<NotificationCategory>& category);

  std::shared_ptr<DesktopNotifications> service_;
  std::string desktopEntry_;
  std::shared_ptr<AlertCategoryRegistry> categories_;
  std::shared_ptr<Responses> responses_;
};

// Whether notifications may be shown: allowed when a notification service
// answers, denied when none does (alerts still reach the log and the Alerts page).
class UserNotificationPermission final : public core::NotificationPermissionSource {
 public:
  explicit UserNotificationPermission(std::shared_ptr<DesktopNotifications> service) : service_(std::move(service)) {}
  core::NotificationPermission permission() override;

 private:
  std::shared_ptr<DesktopNotifications> service_;
};

}  // namespace ombrelith::alerts
