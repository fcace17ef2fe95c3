#include "Alerts/DesktopNotifications.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Thread.h"

namespace ombrelith::alerts {

namespace {

constexpr const char* notificationsService = "org.freedesktop.Notifications";
constexpr const char* notificationsPath = "/org/freedesktop/Notifications";
constexpr const char* notificationsInterface = "org.freedesktop.Notifications";

std::shared_ptr<spdlog::logger> notificationsLog() { return core::logger("alerts", "notifications"); }

// Whether the service reads the body as markup (its "body-markup"
// capability); absent when it could not be asked.
std::optional<bool> readsBodyMarkup(platform::Bus& bus) {
  platform::BusCall call{notificationsService,
                         notificationsPath,
                         notificationsInterface,
                         "GetCapabilities",
                         {},
                         std::chrono::seconds(2),
                         "as"};
  auto reply = bus.call(call);
  if (!reply || reply->empty()) return std::nullopt;
  const auto* capabilities = reply->front().items();
  if (!capabilities) return std::nullopt;
  for (const auto& capability : *capabilities)
    if (const auto* name = capability.text(); name && *name == "body-markup") return true;
  return false;
}

// The unique name that owns the service's name now; empty when nobody does
// or the bus could not say.
std::string serviceOwner(platform::Bus& bus) {
  platform::BusCall call{"org.freedesktop.DBus",
                         "/org/freedesktop/DBus",
                         "org.freedesktop.DBus",
                         "GetNameOwner",
                         {notificationsService},
                         std::chrono::seconds(2),
                         "s"};
  auto reply = bus.call(call);
  if (!reply || reply->empty()) return {};
  const auto* owner = reply->front().text();
  return owner ? *owner : std::string();
}

// The body's text as markup shows it: a name such as "<img src=...>" stays
// text instead of becoming an element the service acts on.
std::string escapedBodyMarkup(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace

struct DesktopNotifications::State {
  std::optional<std::string> address;
  int wake = -1;
  std::mutex mutex;
  std::deque<std::move_only_function<void(platform::Bus*)>> jobs;
  bool stopping = false;
  std::map<std::uint64_t, ActionHandler> handlers;  // guarded by handlersMutex
  std::uint64_t nextToken = 1;
  std::mutex handlersMutex;  // held while handlers run, so removal waits for them
  std::thread thread;
  // Whether the connected service reads body markup, asked once per
  // connection; only the connection's thread touches it.
  std::optional<bool> bodyMarkup;
  // The unique name of the service that took the last notification: the
  // only sender whose signals count. The connection's thread only.
  std::string serviceName;
  // Activation tokens waiting for their action, by notification id; a
  // service that sends tokens for actions it never reports cannot grow it
  // without bound. The connection's thread only.
  std::map<std::uint32_t, std::string> activationTokens;

  void post(std::move_only_function<void(platform::Bus*)> job) {
    {
      std::lock_guard lock(mutex);
      jobs.push_back(std::move(job));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake, &one, sizeof one);
  }

  void run() {
    core::setCurrentThreadName("app.ombrelith.notifications");
    auto opened = address ? platform::Bus::at(*address) : platform::Bus::session();
    std::optional<platform::Bus> bus;
    std::vector<platform::BusSubscription> subscriptions;
    if (opened) {
      bus.emplace(std::move(*opened));
      // The bus routes broadcasts to us only from the service's name; what
      // is addressed to us directly is checked in onSignal.
      for (const char* member : {"ActionInvoked", "NotificationClosed", "ActivationToken"}) {
        auto subscribed = bus->subscribe({.sender = notificationsService,
                                          .path = notificationsPath,
                                          .interface = notificationsInterface,
                                          .member = member},
                                         [this](const platform::BusSignal& signal) { onSignal(signal); });
        if (subscribed)
          subscriptions.push_back(std::move(*subscribed));
        else
          notificationsLog()->warn("Not following {}: {}", member, subscribed.error().describe());
      }
    } else {
      notificationsLog()->info("No session bus for notifications: {}", opened.error().describe());
    }
    for (;;) {
      std::deque<std::move_only_function<void(platform::Bus*)>> ready;
      {
        std::lock_guard lock(mutex);
        if (stopping) break;
        ready.swap(jobs);
      }
      for (auto& job : ready) job(bus ? &*bus : nullptr);
      if (!bus) {
        // Without a bus there is nothing to pump: sleep until work comes.
        pollfd fd{wake, POLLIN, 0};
        ::poll(&fd, 1, -1);
      } else {
        if (auto dispatched = bus->dispatch(); !dispatched) {
          notificationsLog()->error("Notification connection lost: {}", dispatched.error().describe());
          subscriptions.clear();
          bus.reset();
          bodyMarkup.reset();
          serviceName.clear();
          activationTokens.clear();
          continue;
        }
        [[maybe_unused]] auto waited = bus->wait(wake);
      }
      std::uint64_t count = 0;
      [[maybe_unused]] auto drained = ::read(wake, &count, sizeof count);
    }
    // Jobs posted while stopping still get an answer (that there is no bus).
    std::deque<std::move_only_function<void(platform::Bus*)>> left;
    {
      std::lock_guard lock(mutex);
      left.swap(jobs);
    }
    for (auto& job : left) job(nullptr);
  }

  void onSignal(const platform::BusSignal& signal) {
    const auto heard = readNotificationSignal(signal, serviceName, activationTokens);
    if (!heard) return;
    std::lock_guard lock(handlersMutex);
    for (auto& [token, handler] : handlers) handler(*heard);
  }
};

std::optional<NotificationSignal> readNotificationSignal(const platform::BusSignal& signal, std::string_view service,
                                                         std::map<std::uint32_t, std::string>& activationTokens) {
  if (service.empty() || signal.sender != service) return std::nullopt;
  if (signal.arguments.size() < 2) return std::nullopt;
  const auto id = signal.arguments[0].integer();
  if (!id || *id < 0 || *id > UINT32_MAX) return std::nullopt;
  NotificationSignal heard;
  heard.id = static_cast<std::uint32_t>(*id);
  if (signal.member == "ActivationToken") {
    const auto* token = signal.arguments[1].text();
    if (!token) return std::nullopt;
    if (activationTokens.size() >= waitingActivationTokens && !activationTokens.contains(heard.id))
      activationTokens.erase(activationTokens.begin());
    activationTokens[heard.id] = *token;
    return std::nullopt;
  }
  if (signal.member == "ActionInvoked") {
    const auto* key = signal.arguments[1].text();
    if (!key) return std::nullopt;
    heard.kind = NotificationSignal::Kind::action;
    heard.actionKey = *key;
    if (auto token = activationTokens.find(heard.id); token != activationTokens.end()) {
      heard.activationToken = std::move(token->second);
      activationTokens.erase(token);
    }
  } else if (signal.member == "NotificationClosed") {
    if (!signal.arguments[1].integer()) return std::nullopt;
    heard.kind = NotificationSignal::Kind::closed;
    activationTokens.erase(heard.id);
  } else {
    return std::nullopt;
  }
  return heard;
}

DesktopNotifications::DesktopNotifications(std::optional<std::string> address) : state_(std::make_shared<State>()) {
  state_->address = std::move(address);
  state_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  state_->thread = std::thread([state = state_.get()] { state->run(); });
}

DesktopNotifications::~DesktopNotifications() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(state_->wake, &one, sizeof one);
  state_->thread.join();
  ::close(state_->wake);
}

std::shared_ptr<DesktopNotifications> DesktopNotifications::session() {
  return std::shared_ptr<DesktopNotifications>(new DesktopNotifications(std::nullopt));
}

std::shared_ptr<DesktopNotifications> DesktopNotifications::at(std::string address) {
  return std::shared_ptr<DesktopNotifications>(new DesktopNotifications(std::move(address)));
}

std::uint64_t DesktopNotifications::addActionHandler(ActionHandler handler) {
  std::lock_guard lock(state_->handlersMutex);
  const auto token = state_->nextToken++;
  state_->handlers.emplace(token, std::move(handler));
  return token;
}

void DesktopNotifications::removeActionHandler(std::uint64_t token) {
  std::lock_guard lock(state_->handlersMutex);
  state_->handlers.erase(token);
}

std::expected<std::uint32_t, core::DeliveryError> DesktopNotifications::notify(
    const DesktopNotification& notification) {
  platform::BusArray actions{"s", {}};
  for (const auto& [key, label] : notification.actions) {
    actions.items.emplace_back(key);
    actions.items.emplace_back(label);
  }
  platform::BusArray hints{"{sv}", {}};
  for (const auto& [key, value] : notification.hints)
    hints.items.emplace_back(platform::BusStruct{{key, platform::BusVariant(value)}});
  platform::BusCall call{notificationsService,
                         notificationsPath,
                         notificationsInterface,
                         "Notify",
                         {notification.appName, std::uint32_t{0}, notification.icon, notification.summary,
                          notification.body, std::move(actions), std::move(hints), notification.expireTimeout},
                         std::chrono::seconds(5),
                         "u"};
  std::promise<std::expected<std::uint32_t, core::DeliveryError>> answer;
  auto future = answer.get_future();
  auto* state = state_.get();
  state_->post([&call, &answer, state](platform::Bus* bus) {
    if (!bus) {
      answer.set_value(std::unexpected(core::DeliveryError{"No session bus for notifications"}));
      return;
    }
    if (!state->bodyMarkup) state->bodyMarkup = readsBodyMarkup(*bus);
    // A service that could not say is treated as reading markup: an escaped
    // "&" shown as "&amp;" is a lesser harm than a name read as an element.
    const bool markup = state->bodyMarkup.value_or(true);
    if (markup) {
      auto& body = std::get<std::string>(call.arguments[4].value);
      body = escapedBodyMarkup(body);
    }
    auto reply = bus->call(call);
    if (!reply) {
      answer.set_value(std::unexpected(core::DeliveryError{reply.error().describe()}));
      return;
    }
    const auto id = reply->empty() ? std::nullopt : reply->front().integer();
    if (!id) {
      answer.set_value(std::unexpected(core::DeliveryError{"The notification service gave no id"}));
      return;
    }
    // The service that gave this id is the one whose answers count; asked
    // after each post, so a service started anew is heard from then on.
    state->serviceName = serviceOwner(*bus);
    answer.set_value(static_cast<std::uint32_t>(*id));
  });
  return future.get();
}

bool DesktopNotifications::isAvailable() {
  std::promise<bool> answer;
  auto future = answer.get_future();
  state_->post([&answer](platform::Bus* bus) {
    if (!bus) {
      answer.set_value(false);
      return;
    }
    platform::BusCall call{notificationsService,
                           notificationsPath,
                           notificationsInterface,
                           "GetServerInformation",
                           {},
                           std::chrono::seconds(2),
                           "ssss"};
    answer.set_value(bus->call(call).has_value());
  });
  return future.get();
}

}  // namespace ombrelith::alerts
