#include "Alerts/NotificationDeliverer.h"

#include <algorithm>
#include <iterator>

#include "AlertsText.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/UUID.h"

namespace ombrelith::alerts {

namespace {

constexpr std::string_view alertCategoryPrefix = "app.ombrelith.alert.";
constexpr std::string_view digestThread = "app.ombrelith.digest";
constexpr std::string_view heldThread = "app.ombrelith.held";
constexpr std::string_view historyThread = "app.ombrelith.history";
// Answers to notifications older than this many posts are no longer heard:
// their user info is forgotten to keep the memory bounded.
constexpr std::size_t rememberedNotifications = 256;

std::shared_ptr<spdlog::logger> deliveryLog() { return core::logger("alerts", "notifications"); }

}  // namespace

// ---- Actions and links ---------------------------------------------------------

AlertNotificationAction notificationAction(std::string_view actionIdentifier) {
  if (actionIdentifier == defaultActionIdentifier || actionIdentifier == alertShowIdentifier)
    return AlertNotificationAction::show;
  if (actionIdentifier == alertMuteIdentifier) return AlertNotificationAction::mute;
  return AlertNotificationAction::ignore;
}

UserInfo AlertDeepLink::userInfo(const core::Alert& alert) {
  return {{std::string(appIDKey), alert.app.id},
          {std::string(metricKey), std::string(core::toString(core::metric(alert.rule)))},
          {std::string(ruleKey), std::string(core::toString(alert.rule))}};
}

std::optional<AlertLink> AlertDeepLink::parse(const std::map<std::string, UserInfoValue>& userInfo) {
  const auto textAt = [&](std::string_view key) -> const std::string* {
    const auto found = userInfo.find(std::string(key));
    return found == userInfo.end() ? nullptr : std::get_if<std::string>(&found->second);
  };
  const auto* appID = textAt(appIDKey);
  if (!appID || appID->empty()) return std::nullopt;
  const auto* metricText = textAt(metricKey);
  const auto metric = metricText ? core::fromString<core::Metric>(*metricText) : std::nullopt;
  if (!metric) return std::nullopt;
  const auto* ruleText = textAt(ruleKey);
  return AlertLink{*appID, *metric, ruleText ? core::fromString<core::AlertRule>(*ruleText) : std::nullopt};
}

std::optional<AlertLink> AlertDeepLink::parse(const UserInfo& userInfo) {
  std::map<std::string, UserInfoValue> values;
  for (const auto& [key, value] : userInfo) values.emplace(key, value);
  return parse(values);
}

// ---- Categories ----------------------------------------------------------------

NotificationCategory AlertCategoryRegistry::category(const core::AppIdentity& app) {
  return {std::string(alertCategoryPrefix) + app.id,
          {{std::string(alertShowIdentifier), alertsText("Show"), true},
           {std::string(alertMuteIdentifier), alertsText("Mute Alerts for %@", app.name), false}}};
}

bool AlertCategoryRegistry::registerApp(const core::AppIdentity& app) {
  std::lock_guard lock(mutex_);
  if (!apps_.empty() && apps_.back() == app) return false;
  auto next = apps_;
  std::erase_if(next, [&](const core::AppIdentity& known) { return known.id == app.id; });
  next.push_back(app);
  if (next.size() > capacity) next.erase(next.begin(), next.end() - static_cast<std::ptrdiff_t>(capacity));
  if (next == apps_) return false;
  apps_ = std::move(next);
  // The whole set is built again, so every button title follows the
  // current language and the newest app names.
  categories_.clear();
  for (const auto& known : apps_) categories_.push_back(category(known));
  registrations_ += 1;
  return true;
}

std::vector<core::AppIdentity> AlertCategoryRegistry::apps() const {
  std::lock_guard lock(mutex_);
  return apps_;
}

std::optional<NotificationCategory> AlertCategoryRegistry::registered(const std::string& appID) const {
  std::lock_guard lock(mutex_);
  const std::string identifier = std::string(alertCategoryPrefix) + appID;
  for (const auto& known : categories_)
    if (known.identifier == identifier) return known;
  return std::nullopt;
}

std::int64_t AlertCategoryRegistry::registrations() const {
  std::lock_guard lock(mutex_);
  return registrations_;
}

// ---- Delivery ------------------------------------------------------------------

struct NotificationDeliverer::Responses {
  std::mutex mutex;
  std::deque<std::pair<std::uint32_t, UserInfo>> posted;  // oldest first
  ResponseHandler handler;
  std::uint64_t token = 0;

  void remember(std::uint32_t id, UserInfo userInfo) {
    std::lock_guard lock(mutex);
    posted.emplace_back(id, std::move(userInfo));
    while (posted.size() > rememberedNotifications) posted.pop_front();
  }

  void heard(const NotificationSignal& signal) {
    std::lock_guard lock(mutex);
    const auto found =
        std::find_if(posted.rbegin(), posted.rend(), [&](const auto& entry) { return entry.first == signal.id; });
    // Another program's notification, or one of ours long forgotten.
    if (found == posted.rend()) return;
    if (signal.kind == NotificationSignal::Kind::closed) {
      // Nothing more can be answered, and the service may give the id to
      // another program's notification.
      posted.erase(std::next(found).base());
      return;
    }
    if (handler) handler({found->second, signal.actionKey, signal.activationToken});
  }
};

NotificationDeliverer::NotificationDeliverer(std::shared_ptr<DesktopNotifications> service, ResponseHandler answered,
                                             std::string desktopEntry)
    : service_(std::move(service)),
      desktopEntry_(std::move(desktopEntry)),
      categories_(std::make_shared<AlertCategoryRegistry>()),
      responses_(std::make_shared<Responses>()) {
  responses_->handler = std::move(answered);
  responses_->token =
      service_->addActionHandler([responses = std::weak_ptr<Responses>(responses_)](const NotificationSignal& signal) {
        if (auto alive = responses.lock()) alive->heard(signal);
      });
}

NotificationDeliverer::~NotificationDeliverer() { service_->removeActionHandler(responses_->token); }

NotificationRequest NotificationDeliverer::request(const core::Alert& alert) {
  return {alert.id.text(),
          alert.title,
          alert.body,
          alert.app.id,
          std::string(alertCategoryPrefix) + alert.app.id,
          AlertDeepLink::userInfo(alert)};
}

DesktopNotification NotificationDeliverer::desktopForm(const NotificationRequest& request,
                                                       const std::optional<NotificationCategory>& category) const {
  DesktopNotification form;
  form.appName = "Ombrelith";
  form.summary = request.title;
  form.body = request.body;
  // A click on the notification itself shows what it is about.
  form.actions.emplace_back(std::string(defaultActionIdentifier), alertsText("Show"));
  if (category)
    for (const auto& action : category->actions) form.actions.emplace_back(action.identifier, action.title);
  form.hints.emplace("desktop-entry", platform::BusValue(desktopEntry_));
  form.hints.emplace("suppress-sound", platform::BusValue(true));
  return form;
}

std::expected<void, core::DeliveryError> NotificationDeliverer::post(
    const NotificationRequest& request, const std::optional<NotificationCategory>& category) {
  auto id = service_->notify(desktopForm(request, category));
  if (!id) return std::unexpected(id.error());
  responses_->remember(*id, request.userInfo);
  return {};
}

std::expected<void, core::DeliveryError> NotificationDeliverer::deliver(const core::Alert& alert) {
  categories_->registerApp(alert.app);
  const auto built = request(alert);
  return post(built, categories_->registered(alert.app.id));
}

std::expected<void, core::DeliveryError> NotificationDeliverer::postDigest(const std::string& title,
                                                                           const std::string& body) {
  return post({"digest-" + core::UUID::random().text(),
               title,
               body,
               std::string(digestThread),
               {},
               {{std::string(AlertDeepLink::metricKey), "cpu"}}},
              std::nullopt);
}

std::expected<void, core::DeliveryError> NotificationDeliverer::postHeldSummary(const std::string& title,
                                                                                const std::string& body) {
  return post({"held-" + core::UUID::random().text(),
               title,
               body,
               std::string(heldThread),
               {},
               {{std::string(AlertDeepLink::pageKey), std::string(AlertDeepLink::alertsPage)}}},
              std::nullopt);
}

std::expected<void, core::DeliveryError> NotificationDeliverer::postHistoryNotice(const std::string& title,
                                                                                  const std::string& body) {
  return post({"history-" + core::UUID::random().text(),
               title,
               body,
               std::string(historyThread),
               {},
               {{std::string(AlertDeepLink::pageKey), std::string(AlertDeepLink::historyPage)}}},
              std::nullopt);
}

bool NotificationDeliverer::requestAuthorization() {
  const bool available = service_->isAvailable();
  if (!available) deliveryLog()->error("Notification authorization failed: {}", "no notification service answers");
  return available;
}

core::NotificationPermission UserNotificationPermission::permission() {
  return service_->isAvailable() ? core::NotificationPermission::allowed : core::NotificationPermission::denied;
}

}  // namespace ombrelith::alerts
