#pragma once

// The desktop's notification service (org.freedesktop.Notifications on the
// session bus): posting a notification with its actions and hints, asking
// whether a service is there, and hearing which action the user chose and
// which notification was closed.
//
// Only the service that holds the name is heard: the bus delivers a signal
// addressed to this connection whatever its match rules, so any program on
// the session could otherwise claim that the user pressed one of our buttons.
// A signal counts only when it comes from the unique name that owned
// org.freedesktop.Notifications when the last notification was posted.
//
// One connection, owned by a thread of its own: the service answers the
// action signals on the connection that posted the notification, so that
// connection is kept open and pumped for as long as this object lives. Calls
// from any thread are handed to that thread and wait for their answer.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Records/Stores.h"
#include "Platform/Bus.h"

namespace ombrelith::alerts {

struct DesktopNotification {
  std::string appName;
  std::string icon;  // an icon name or file URI; empty for the service's default
  std::string summary;
  std::string body;
  // (key, label) pairs in order; the key "default" is the click on the
  // notification itself.
  std::vector<std::pair<std::string, std::string>> actions;
  std::map<std::string, platform::BusValue> hints;
  std::int32_t expireTimeout = -1;  // the service's default
};

// What the service said about one of its notifications.
struct NotificationSignal {
  enum class Kind {
    action,  // ActionInvoked: the user chose an action (or clicked the notification)
    closed,  // NotificationClosed: it is gone, and nothing more comes of it
  };
  Kind kind = Kind::action;
  std::uint32_t id = 0;
  std::string actionKey;  // the chosen action's key; empty when closed
  // The token the service sent for this action (ActivationToken, just before
  // the action) so that the window it brings up may take the focus; empty
  // when none came.
  std::string activationToken;

  friend bool operator==(const NotificationSignal&, const NotificationSignal&) = default;
};

// What one signal tells, read from its arguments as the bus gave them: none
// for a signal not from `service` (the unique name that took the last
// notification), of another shape, or an ActivationToken, which is kept in
// `activationTokens` (at most `waitingActivationTokens`, the oldest id
// dropped first) for the action that follows it.
inline constexpr std::size_t waitingActivationTokens = 64;
std::optional<NotificationSignal> readNotificationSignal(const platform::BusSignal& signal, std::string_view service,
                                                         std::map<std::uint32_t, std::string>& activationTokens);

class DesktopNotifications {
 public:
  // Called on the connection's thread. It must not call back into this object.
  using ActionHandler = std::function<void(const NotificationSignal& signal)>;

  // On the user's session bus.
  static std::shared_ptr<DesktopNotifications> session();
  // On a bus at an address (tests use a private bus).
  static std::shared_ptr<DesktopNotifications> at(std::string address);

  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // Posts a notification; the service's id for it.
  std::expected<std::uint32_t, core::DeliveryError> notify(const DesktopNotification& notification);
  // Whether a notification service answers (GetServerInformation).
  bool isAvailable();
  // Adds a handler of chosen actions and closed notifications (every
  // handler hears every signal);
  // the token removes it. Once removeActionHandler returns, the handler is
  // not running and is not called again.
  std::uint64_t addActionHandler(ActionHandler handler);
  void removeActionHandler(std::uint64_t token);

  struct State;

 private:
  explicit DesktopNotifications(std::optional<std::string> address);
  std::shared_ptr<State> state_;
};

}  // namespace ombrelith::alerts
