/*
 * Keeps the settings in a map that two threads use under one mutex: the test's thread writes it,
 * and the service's thread reads it to answer calls. Both bus methods go through one lookup made
 * afresh for each call, so a changed value shows in the next answer. A change is stored before its
 * signal is queued, so a client that asks again on hearing the signal gets the new value.
 */
#pragma once

// A stand-in desktop settings portal on a test's bus: answers ReadOne (or,
// as portals before version 2 do, only Read) from the settings it was given,
// and emits SettingChanged when a test changes one. Tests that use it link
// libsystemd.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <variant>

#include "Testing/FakeBusService.h"

namespace ombrelith::testing {

class FakeSettingsPortal {
 public:
  using Value = std::variant<bool, std::uint32_t>;
  using Key = std::pair<std::string, std::string>;  // namespace, key

  FakeSettingsPortal(const std::string& address, std::map<Key, Value> settings, bool readOneKnown = true)
      : settings_(std::move(settings)),
        readOneKnown_(readOneKnown),
        service_(address, "org.freedesktop.portal.Desktop", [this](sd_bus* bus) {
          // This runs on the service's thread, possibly before the constructor returns, so it may
          // use only members initialised before service_.
          sd_bus_add_object_vtable(bus, nullptr, path, interface, readOneKnown_ ? withReadOne : readOnly, this);
        }) {}
  FakeSettingsPortal(const FakeSettingsPortal&) = delete;
  FakeSettingsPortal& operator=(const FakeSettingsPortal&) = delete;

  bool isReady() const { return service_.isReady(); }

  // Changes a setting and announces it, as the portal does when the user
  // changes it in the desktop's settings.
  void change(const std::string& space, const std::string& key, Value value) {
    {
      std::lock_guard lock(mutex_);
      // A key that was not in the map is added, so a setting first answered as not found can
      // appear later.
      settings_[{space, key}] = value;
    }
    // The work runs later on the service's thread, usually after this call has returned, hence the
    // captured copies.
    service_.post([space, key, value](sd_bus* bus) {
      if (const auto* flag = std::get_if<bool>(&value))
        sd_bus_emit_signal(bus, path, interface, "SettingChanged", "ssv", space.c_str(), key.c_str(), "b",
                           static_cast<int>(*flag));
      else
        sd_bus_emit_signal(bus, path, interface, "SettingChanged", "ssv", space.c_str(), key.c_str(), "u",
                           std::get<std::uint32_t>(value));
    });
  }

 private:
  static constexpr const char* path = "/org/freedesktop/portal/desktop";
  static constexpr const char* interface = "org.freedesktop.portal.Settings";

  // `wrapped` adds a second variant around the value: for a setting of true, ReadOne answers v(b
  // true) and Read answers v(v(b true)).
  static int answer(sd_bus_message* call, void* self, sd_bus_error* error, bool wrapped) {
    auto* portal = static_cast<FakeSettingsPortal*>(self);
    const char *space = nullptr, *key = nullptr;
    if (int r = sd_bus_message_read(call, "ss", &space, &key); r < 0) return r;
    Value value;
    {
      std::lock_guard lock(portal->mutex_);
      const auto found = portal->settings_.find({space, key});
      if (found == portal->settings_.end())
        return sd_bus_error_set(error, "org.freedesktop.portal.Error.NotFound", "Requested setting not found");
      // Copied out so that the reply is built and sent without holding the lock.
      value = found->second;
    }
    // sd-bus takes a "b" argument as an int, hence the cast.
    if (const auto* flag = std::get_if<bool>(&value))
      return wrapped ? sd_bus_reply_method_return(call, "v", "v", "b", static_cast<int>(*flag))
                     : sd_bus_reply_method_return(call, "v", "b", static_cast<int>(*flag));
    const auto number = std::get<std::uint32_t>(value);
    return wrapped ? sd_bus_reply_method_return(call, "v", "v", "u", number)
                   : sd_bus_reply_method_return(call, "v", "u", number);
  }
  static int readOne(sd_bus_message* call, void* self, sd_bus_error* error) { return answer(call, self, error, false); }
  static int read(sd_bus_message* call, void* self, sd_bus_error* error) { return answer(call, self, error, true); }

  static constexpr sd_bus_vtable withReadOne[] = {
      SD_BUS_VTABLE_START(0), SD_BUS_METHOD("ReadOne", "ss", "v", readOne, 0),
      SD_BUS_METHOD("Read", "ss", "v", read, 0), SD_BUS_SIGNAL("SettingChanged", "ssv", 0), SD_BUS_VTABLE_END};
  static constexpr sd_bus_vtable readOnly[] = {SD_BUS_VTABLE_START(0), SD_BUS_METHOD("Read", "ss", "v", read, 0),
                                               SD_BUS_SIGNAL("SettingChanged", "ssv", 0), SD_BUS_VTABLE_END};

  std::mutex mutex_;
  std::map<Key, Value> settings_;
  bool readOneKnown_;
  // Declared last: its thread starts after the members above exist and is joined before they are
  // destroyed.
  FakeBusService service_;
};

}  // namespace ombrelith::testing
