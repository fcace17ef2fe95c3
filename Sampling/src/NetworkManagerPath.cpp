#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <systemd/sd-bus.h>

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Thread.h"
#include "Sampling/NetworkPath.h"

namespace ombrelith::sampling {

namespace {

// NMState and NMMetered values.
constexpr std::uint32_t connectedSite = 60;
constexpr std::uint32_t meteredYes = 1;
constexpr std::uint32_t meteredGuessYes = 3;

// NMDeviceType values.
constexpr std::uint32_t deviceEthernet = 1;
constexpr std::uint32_t deviceWiFi = 2;
constexpr std::uint32_t deviceModem = 8;
constexpr std::uint32_t deviceLoopback = 32;

constexpr const char* service = "org.freedesktop.NetworkManager";
constexpr const char* managerPath = "/org/freedesktop/NetworkManager";
constexpr const char* managerInterface = "org.freedesktop.NetworkManager";
constexpr const char* activeInterface = "org.freedesktop.NetworkManager.Connection.Active";
constexpr const char* deviceInterface = "org.freedesktop.NetworkManager.Device";

auto& networkLog() {
  static auto log = core::logger("sampling", "network");
  return log;
}

struct BusError {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  ~BusError() { sd_bus_error_free(&error); }
  std::string describe(int code) const {
    if (error.message) return error.message;
    return std::strerror(code < 0 ? -code : code);
  }
};

struct Message {
  sd_bus_message* message = nullptr;
  ~Message() { sd_bus_message_unref(message); }
};

std::optional<std::uint32_t> unsignedProperty(sd_bus* bus, const char* path, const char* interface,
                                              const char* name, std::string& failure) {
  BusError error;
  std::uint32_t value = 0;
  int r = sd_bus_get_property_trivial(bus, service, path, interface, name, &error.error, 'u', &value);
  if (r < 0) {
    failure = error.describe(r);
    return std::nullopt;
  }
  return value;
}

std::optional<std::string> textProperty(sd_bus* bus, const char* path, const char* interface, const char* name) {
  BusError error;
  char* value = nullptr;
  if (sd_bus_get_property_string(bus, service, path, interface, name, &error.error, &value) < 0) return std::nullopt;
  std::string text = value ? value : "";
  std::free(value);
  return text;
}

std::optional<std::string> objectProperty(sd_bus* bus, const char* path, const char* interface, const char* name) {
  BusError error;
  Message reply;
  if (sd_bus_get_property(bus, service, path, interface, name, &error.error, &reply.message, "o") < 0)
    return std::nullopt;
  const char* object = nullptr;
  if (sd_bus_message_read(reply.message, "o", &object) < 0 || !object) return std::nullopt;
  return std::string(object);
}

std::vector<std::string> objectListProperty(sd_bus* bus, const char* path, const char* interface, const char* name) {
  std::vector<std::string> objects;
  BusError error;
  Message reply;
  if (sd_bus_get_property(bus, service, path, interface, name, &error.error, &reply.message, "ao") < 0)
    return objects;
  if (sd_bus_message_enter_container(reply.message, 'a', "o") < 0) return objects;
  const char* object = nullptr;
  while (sd_bus_message_read(reply.message, "o", &object) > 0) objects.emplace_back(object);
  return objects;
}

// The path as NetworkManager describes it now; absent when it does not answer.
std::optional<NetworkPath> readPath(sd_bus* bus, std::string& failure) {
  auto state = unsignedProperty(bus, managerPath, managerInterface, "State", failure);
  if (!state) return std::nullopt;
  auto metered = unsignedProperty(bus, managerPath, managerInterface, "Metered", failure);
  if (!metered) return std::nullopt;

  std::vector<NetworkManagerPath::Device> devices;
  auto primary = objectProperty(bus, managerPath, managerInterface, "PrimaryConnection");
  if (primary && *primary != "/") {
    for (const auto& device : objectListProperty(bus, primary->c_str(), activeInterface, "Devices")) {
      std::string ignored;
      auto type = unsignedProperty(bus, device.c_str(), deviceInterface, "DeviceType", ignored);
      // A modem's IP traffic runs over its IP interface (ppp0, wwan0), not
      // the serial device NetworkManager talks to.
      auto name = textProperty(bus, device.c_str(), deviceInterface, "IpInterface");
      if (!name || name->empty()) name = textProperty(bus, device.c_str(), deviceInterface, "Interface");
      if (!type || !name || name->empty()) continue;
      devices.push_back({*name, *type});
    }
  }
  return NetworkManagerPath::path(*state, *metered, devices);
}

class NetworkManagerPathMonitor final : public PathMonitor {
 public:
  ~NetworkManagerPathMonitor() override {
    cancel();
    if (stopper_ >= 0) ::close(stopper_);
  }

  void start(Handler handler) override {
    std::lock_guard lock(mutex_);
    if (thread_.joinable() || stopped_) return;
    stopper_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopper_ < 0) {
      networkLog()->error("Network path not followed: no event descriptor ({})", std::strerror(errno));
      return;
    }
    thread_ = std::thread([this, handler = std::move(handler)] { run(handler); });
  }

  void cancel() override {
    std::thread thread;
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
      if (stopper_ >= 0) {
        std::uint64_t one = 1;
        (void)!::write(stopper_, &one, sizeof one);
      }
      thread = std::move(thread_);
    }
    if (!thread.joinable()) return;
    // Cancelled from a handler: the loop ends as soon as the handler returns.
    if (thread.get_id() == std::this_thread::get_id()) thread.detach();
    else thread.join();
  }

 private:
  void run(const Handler& handler) {
    core::setCurrentThreadName("app.ombrelith.sampling.path");
    sd_bus* bus = nullptr;
    int r = sd_bus_open_system(&bus);
    if (r < 0) {
      // The path stays as it was: the watcher's callers degrade on their own.
      networkLog()->warn("System bus unavailable ({}); network path not followed", std::strerror(-r));
      return;
    }

    bool changed = true;
    auto onSignal = [](sd_bus_message*, void* flag, sd_bus_error*) -> int {
      *static_cast<bool*>(flag) = true;
      return 0;
    };
    sd_bus_slot* properties = nullptr;
    sd_bus_slot* owner = nullptr;
    sd_bus_match_signal(bus, &properties, service, managerPath, "org.freedesktop.DBus.Properties",
                        "PropertiesChanged", onSignal, &changed);
    sd_bus_add_match(bus, &owner,
                     "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                     "member='NameOwnerChanged',arg0='org.freedesktop.NetworkManager'",
                     onSignal, &changed);

    core::LogOnce silent;
    for (;;) {
      if (stopRequested()) break;
      r = sd_bus_process(bus, nullptr);
      if (r < 0) {
        networkLog()->warn("System bus connection lost ({}); network path no longer followed", std::strerror(-r));
        break;
      }
      if (r > 0) continue;
      if (changed) {
        // A burst of signals becomes one read.
        changed = false;
        std::string failure;
        if (auto path = readPath(bus, failure)) {
          silent.reset();
          if (!stopRequested()) handler(*path);
        } else if (silent()) {
          networkLog()->warn("NetworkManager not answering ({}); network path unchanged", failure);
        }
        continue;
      }
      if (!wait(bus)) break;
    }
    sd_bus_slot_unref(properties);
    sd_bus_slot_unref(owner);
    sd_bus_flush_close_unref(bus);
  }

  bool stopRequested() const { return stopped_.load(); }

  // Waits for bus traffic or the stop; false when the wait itself failed.
  bool wait(sd_bus* bus) {
    pollfd fds[2] = {{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0}, {stopper_, POLLIN, 0}};
    std::uint64_t timeout = 0;
    int ms = -1;
    if (sd_bus_get_timeout(bus, &timeout) > 0 && timeout != UINT64_MAX) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      std::uint64_t nowUs = static_cast<std::uint64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
      ms = timeout <= nowUs ? 0 : static_cast<int>(std::min<std::uint64_t>((timeout - nowUs + 999) / 1000, 60000));
    }
    int r = ::poll(fds, 2, ms);
    return r >= 0 || errno == EINTR;
  }

  std::mutex mutex_;  // guards starting and cancelling
  std::thread thread_;
  int stopper_ = -1;  // an event descriptor that wakes the loop to stop
  std::atomic<bool> stopped_{false};
};

}  // namespace

NetworkPath::InterfaceType NetworkManagerPath::interfaceType(std::uint32_t deviceType) {
  switch (deviceType) {
    case deviceWiFi: return NetworkPath::InterfaceType::wifi;
    case deviceModem: return NetworkPath::InterfaceType::cellular;
    case deviceEthernet: return NetworkPath::InterfaceType::wiredEthernet;
    case deviceLoopback: return NetworkPath::InterfaceType::loopback;
    default: return NetworkPath::InterfaceType::other;
  }
}

NetworkPath NetworkManagerPath::path(std::uint32_t state, std::uint32_t metered, const std::vector<Device>& devices) {
  NetworkPath path;
  path.isSatisfied = state >= connectedSite;
  path.isExpensive = metered == meteredYes || metered == meteredGuessYes;
  path.isConstrained = false;
  for (const auto& device : devices) path.availableInterfaces.push_back({device.interface, interfaceType(device.type)});
  return path;
}

std::unique_ptr<PathMonitor> networkManagerPathMonitor() { return std::make_unique<NetworkManagerPathMonitor>(); }

}  // namespace ombrelith::sampling
