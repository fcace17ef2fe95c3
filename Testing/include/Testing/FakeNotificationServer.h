#pragma once

// A desktop notification server on a test's bus: it takes the name
// org.freedesktop.Notifications, answers its information and capabilities,
// and keeps the title, body and actions of every notification posted. It
// answers as the user would: an action chosen (after its activation token,
// when given) or a notification closed, sent to the program that posted it,
// as real servers address these signals.
//
// Made with another name it is an impostor: a program on the same bus that
// sends those signals without being the notification server.

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Testing/FakeBusService.h"

namespace ombrelith::testing {

class FakeNotificationServer {
 public:
  struct Posted {
    std::string title;
    std::string body;
    friend bool operator==(const Posted&, const Posted&) = default;
  };

  explicit FakeNotificationServer(const std::string& address, std::string name = "org.freedesktop.Notifications")
      : service_(address, std::move(name), [this](sd_bus* bus) {
          sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                   table, this);
        }) {}

  bool isReady() const { return service_.isReady(); }

  std::vector<Posted> posted() const {
    std::lock_guard lock(mutex_);
    return posted_;
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const auto& notification : posted()) out.push_back(notification.title);
    return out;
  }
  // The action keys of the id-th notification (ids count from 1), in order.
  std::vector<std::string> actionKeys(std::uint32_t id) const {
    std::lock_guard lock(mutex_);
    return id >= 1 && id <= actions_.size() ? actions_[id - 1] : std::vector<std::string>{};
  }
  // The unique bus name of the program that posted the id-th notification.
  std::string client(std::uint32_t id) const {
    std::lock_guard lock(mutex_);
    return id >= 1 && id <= clients_.size() ? clients_[id - 1] : std::string();
  }

  // The user chose `key` on notification `id`: ActivationToken first when
  // `token` is given, then ActionInvoked, both sent to `client`.
  void invoke(const std::string& client, std::uint32_t id, const std::string& key, const std::string& token = {}) {
    service_.post([=](sd_bus* bus) {
      if (!token.empty()) send(bus, client, "ActivationToken", "us", id, token.c_str());
      send(bus, client, "ActionInvoked", "us", id, key.c_str());
    });
  }
  // The notification went away (reason 2: the user dismissed it).
  void close(const std::string& client, std::uint32_t id, std::uint32_t reason = 2) {
    service_.post([=](sd_bus* bus) { send(bus, client, "NotificationClosed", "uu", id, reason); });
  }

 private:
  template <class... Arguments>
  static void send(sd_bus* bus, const std::string& client, const char* member, const char* types,
                   Arguments... arguments) {
    sd_bus_message* signal = nullptr;
    if (sd_bus_message_new_signal(bus, &signal, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                  member) < 0)
      return;
    if (sd_bus_message_set_destination(signal, client.c_str()) >= 0 &&
        sd_bus_message_append(signal, types, arguments...) >= 0)
      sd_bus_send(bus, signal, nullptr);
    sd_bus_message_unref(signal);
  }

  static int notify(sd_bus_message* message, void* self, sd_bus_error*) {
    auto& server = *static_cast<FakeNotificationServer*>(self);
    const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    std::uint32_t replaces = 0;
    if (sd_bus_message_read(message, "susss", &app, &replaces, &icon, &summary, &body) < 0) return -EINVAL;
    std::vector<std::string> keys;
    if (sd_bus_message_enter_container(message, 'a', "s") < 0) return -EINVAL;
    for (bool isKey = true;; isKey = !isKey) {
      const char* text = nullptr;
      const int read = sd_bus_message_read(message, "s", &text);
      if (read < 0) return -EINVAL;
      if (read == 0) break;
      if (isKey) keys.emplace_back(text);
    }
    sd_bus_message_exit_container(message);
    const char* sender = sd_bus_message_get_sender(message);
    std::lock_guard lock(server.mutex_);
    server.posted_.push_back({summary ? summary : "", body ? body : ""});
    server.actions_.push_back(std::move(keys));
    server.clients_.emplace_back(sender ? sender : "");
    return sd_bus_reply_method_return(message, "u", static_cast<std::uint32_t>(server.posted_.size()));
  }
  static int capabilities(sd_bus_message* message, void*, sd_bus_error*) {
    sd_bus_message* reply = nullptr;
    if (int r = sd_bus_message_new_method_return(message, &reply); r < 0) return r;
    sd_bus_message_append(reply, "as", 2, "actions", "body");
    const int sent = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return sent;
  }
  static int information(sd_bus_message* message, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(message, "ssss", "fake", "test", "1", "1.2");
  }
  static constexpr sd_bus_vtable table[] = {SD_BUS_VTABLE_START(0),
                                            SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", notify, 0),
                                            SD_BUS_METHOD("GetServerInformation", "", "ssss", information, 0),
                                            SD_BUS_METHOD("GetCapabilities", "", "as", capabilities, 0),
                                            SD_BUS_SIGNAL("ActionInvoked", "us", 0),
                                            SD_BUS_SIGNAL("NotificationClosed", "uu", 0),
                                            SD_BUS_SIGNAL("ActivationToken", "us", 0),
                                            SD_BUS_VTABLE_END};

  mutable std::mutex mutex_;
  std::vector<Posted> posted_;
  std::vector<std::vector<std::string>> actions_;
  std::vector<std::string> clients_;
  FakeBusService service_;
};

}  // namespace ombrelith::testing
