#pragma once

// A desktop notification server on a test's bus: it takes the name
// org.freedesktop.Notifications, answers its information and capabilities,
// and keeps the title and body of every notification posted.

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

  explicit FakeNotificationServer(const std::string& address)
      : service_(address, "org.freedesktop.Notifications", [this](sd_bus* bus) {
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

 private:
  static int notify(sd_bus_message* message, void* self, sd_bus_error*) {
    auto& server = *static_cast<FakeNotificationServer*>(self);
    const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    std::uint32_t replaces = 0;
    if (sd_bus_message_read(message, "susss", &app, &replaces, &icon, &summary, &body) < 0) return -EINVAL;
    std::lock_guard lock(server.mutex_);
    server.posted_.push_back({summary ? summary : "", body ? body : ""});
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
                                            SD_BUS_VTABLE_END};

  mutable std::mutex mutex_;
  std::vector<Posted> posted_;
  FakeBusService service_;
};

}  // namespace ombrelith::testing
