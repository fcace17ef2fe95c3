/*
 * Follows the state of the network through NetworkManager on the system bus and reports it to a
 * handler. Starting the monitor creates a thread that subscribes to change signals, reads the path
 * once, and reads it again after each batch of signals. Bus properties are fetched by typed
 * helpers, and a function without bus access turns the raw numbers into a NetworkPath. Cancelling
 * sets a flag and writes to an event descriptor, which wakes the thread so that it can end.
 */
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/eventfd.h>
#include <unistd.h>

#include <fmt/format.h>

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Thread.h"
#include "Core/Foundation/UniqueFd.h"
#include "Platform/Bus.h"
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

// A property of NetworkManager's of one exact type; absent (and `failure`
// said) when it cannot be read or is of another type.
template <class T>
std::optional<T> typedProperty(platform::Bus& bus, const std::string& path, const char* interface, const char* name,
                               std::string* failure = nullptr) {
  auto value = bus.property(service, path, interface, name);
  if (!value) {
    if (failure) *failure = value.error().describe();
    return std::nullopt;
  }
  // No conversion between integer types takes place: a signed value where an unsigned one is asked
  // for counts as a failure.
  if (const auto* typed = std::get_if<T>(&value->value)) return *typed;
  if (failure) *failure = fmt::format("{} is of type \"{}\"", name, value->signature());
  return std::nullopt;
}

std::vector<std::string> objectListProperty(platform::Bus& bus, const std::string& path, const char* interface,
                                            const char* name) {
  std::vector<std::string> objects;
  // A list that cannot be read and an empty one look the same to the caller.
  auto list = typedProperty<platform::BusArray>(bus, path, interface, name);
  if (!list) return objects;
  for (const auto& item : list->items)
    if (const auto* object = std::get_if<platform::BusObjectPath>(&item.value)) objects.push_back(object->path);
  return objects;
}

// The path as NetworkManager describes it now; absent when it does not answer.
std::optional<NetworkPath> readPath(platform::Bus& bus, std::string& failure) {
  // State and Metered are required, and they alone fill in the failure text. Whatever goes wrong
  // with the devices further down merely shortens the list.
  auto state = typedProperty<std::uint32_t>(bus, managerPath, managerInterface, "State", &failure);
  if (!state) return std::nullopt;
  auto metered = typedProperty<std::uint32_t>(bus, managerPath, managerInterface, "Metered", &failure);
  if (!metered) return std::nullopt;

  std::vector<NetworkManagerPath::Device> devices;
  auto primary = typedProperty<platform::BusObjectPath>(bus, managerPath, managerInterface, "PrimaryConnection");
  // The path "/" is how D-Bus spells "no object", so without a primary connection the device list
  // stays empty.
  if (primary && primary->path != "/") {
    for (const auto& device : objectListProperty(bus, primary->path, activeInterface, "Devices")) {
      auto type = typedProperty<std::uint32_t>(bus, device, deviceInterface, "DeviceType");
      // A modem's IP traffic runs over its IP interface (ppp0, wwan0), not
      // the serial device NetworkManager talks to.
      auto name = typedProperty<std::string>(bus, device, deviceInterface, "IpInterface");
      if (!name || name->empty()) name = typedProperty<std::string>(bus, device, deviceInterface, "Interface");
      // A device lacking a type or any name is left out, and the rest of the path is still
      // reported.
      if (!type || !name || name->empty()) continue;
      devices.push_back({*name, *type});
    }
  }
  return NetworkManagerPath::path(*state, *metered, devices);
}

// Good for one run: once cancelled, a monitor cannot be started again.
class NetworkManagerPathMonitor final : public PathMonitor {
 public:
  // Destroying a std::thread that is still joinable terminates the program, so cancel() must empty
  // thread_ before the members go.
  ~NetworkManagerPathMonitor() override { cancel(); }

  void start(Handler handler) override {
    std::lock_guard lock(mutex_);
    // A second start() and one after cancel() do nothing. If the event descriptor cannot be made,
    // thread_ stays empty and start() may be tried again.
    if (thread_.joinable() || stopped_) return;
    stopper_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stopper_) {
      networkLog()->error("Network path not followed: no event descriptor ({})", std::strerror(errno));
      return;
    }
    // Launched while the lock is held, so a concurrent cancel() either finds this thread to end or
    // has already set stopped_, which makes start() return early.
    thread_ = std::thread([this, handler = std::move(handler)] { run(handler); });
  }

  void cancel() override {
    // The thread is moved out under the lock but joined after its release. A handler that calls
    // cancel() itself needs the same lock, and joining while holding it would deadlock. A repeated
    // cancel() finds nothing joinable and returns.
    std::thread thread;
    {
      std::lock_guard lock(mutex_);
      // Set before the write, so that the loop sees the flag once the event wakes it.
      stopped_ = true;
      if (stopper_) {
        std::uint64_t one = 1;
        (void)!::write(stopper_.get(), &one, sizeof one);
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
    auto bus = platform::Bus::system();
    if (!bus) {
      // The path stays as it was: the watcher's callers degrade on their own.
      networkLog()->warn("System bus unavailable ({}); network path not followed", bus.error().describe());
      return;
    }

    // Signals are handled on this thread, inside dispatch() below.
    bool changed = true;
    // The flag starts out true, so the path is read and delivered once without waiting for a
    // signal. It is declared before the subscriptions that refer to it and therefore outlives
    // them.
    auto onSignal = [&changed](const platform::BusSignal&) { changed = true; };
    auto properties =
        bus->subscribe({service, managerPath, "org.freedesktop.DBus.Properties", "PropertiesChanged"}, onSignal);
    // Tells of the service's bus name gaining or losing its owner, so a restart of NetworkManager
    // leads to a fresh read too.
    auto owner =
        bus->subscribe({"org.freedesktop.DBus", {}, "org.freedesktop.DBus", "NameOwnerChanged", service}, onSignal);
    for (const auto* subscribed : {&properties, &owner})
      if (!*subscribed)
        networkLog()->warn("Network changes not announced ({}); the path is read once", subscribed->error().describe());

    // Limits the warning to one per spell of silence; a successful read resets it.
    core::LogOnce silent;
    for (;;) {
      if (stopRequested()) break;
      // Runs ahead of the test of changed, because this is where the signal callbacks set it.
      if (auto handled = bus->dispatch(); !handled) {
        networkLog()->warn("System bus connection lost ({}); network path no longer followed",
                           handled.error().describe());
        break;
      }
      if (changed) {
        // A burst of signals becomes one read.
        changed = false;
        std::string failure;
        if (auto path = readPath(*bus, failure)) {
          silent.reset();
          // The bus reads above take time and a stop may arrive during them, so it is checked
          // again before the handler is called.
          if (!stopRequested()) handler(*path);
        } else if (silent()) {
          networkLog()->warn("NetworkManager not answering ({}); network path unchanged", failure);
        }
        // Back to dispatch() before any waiting, so that a signal that came in during the reads is
        // dealt with first.
        continue;
      }
      // Wakes for bus traffic or the stop.
      if (!bus->wait(stopper_.get())) break;
    }
  }

  bool stopRequested() const { return stopped_.load(); }

  std::mutex mutex_;  // guards starting and cancelling
  std::thread thread_;
  core::UniqueFd stopper_;  // an event descriptor that wakes the loop to stop
  std::atomic<bool> stopped_{false};
};

}  // namespace

// A device type without a case of its own is still listed, as other.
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
  // States rise with the degree of connection, so 60 and 70 both satisfy the path and 50 does not.
  path.isSatisfied = state >= connectedSite;
  // NetworkManager's guess that a connection is metered weighs as much as a definite yes. None of
  // the properties read here says anything about isConstrained.
  path.isExpensive = metered == meteredYes || metered == meteredGuessYes;
  path.isConstrained = false;
  for (const auto& device : devices) path.availableInterfaces.push_back({device.interface, interfaceType(device.type)});
  return path;
}

std::unique_ptr<PathMonitor> networkManagerPathMonitor() { return std::make_unique<NetworkManagerPathMonitor>(); }

}  // namespace ombrelith::sampling
