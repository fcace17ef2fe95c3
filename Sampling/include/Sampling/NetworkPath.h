#pragma once

// The machine's current network path: whether it can reach anything, whether
// it is metered, and the interfaces it runs over, best first. A path monitor
// delivers a new path whenever the network changes; the live one follows
// NetworkManager on the system bus.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ombrelith::sampling {

struct NetworkPath {
  enum class InterfaceType { wifi, cellular, wiredEthernet, loopback, other };

  struct Interface {
    std::string name;  // the kernel's interface name ("wlp2s0", "wwan0", "tun0")
    InterfaceType type = InterfaceType::other;
    friend bool operator==(const Interface&, const Interface&) = default;
  };

  bool isSatisfied = false;    // a default route exists
  bool isExpensive = false;    // the connection is metered
  bool isConstrained = false;  // the user asked for reduced data use
  std::vector<Interface> availableInterfaces;

  friend bool operator==(const NetworkPath&, const NetworkPath&) = default;
};

class PathMonitor {
 public:
  using Handler = std::function<void(const NetworkPath&)>;
  virtual ~PathMonitor() = default;
  // Delivers the current path and then every change to the handler, one at
  // a time, on the monitor's own thread. Called once.
  virtual void start(Handler handler) = 0;
  // Stops the deliveries: once it returns the handler is not called again.
  virtual void cancel() = 0;
};

// NetworkManager's view of the primary connection. Without a system bus or
// NetworkManager it delivers nothing, after saying so once in the log.
std::unique_ptr<PathMonitor> networkManagerPathMonitor();

// How NetworkManager's figures read as a path.
struct NetworkManagerPath {
  NetworkManagerPath() = delete;

  struct Device {
    std::string interface;    // the IP interface, else the device's own
    std::uint32_t type = 0;   // NMDeviceType
    friend bool operator==(const Device&, const Device&) = default;
  };

  // `state` is NMState, `metered` NMMetered, `devices` those of the primary
  // connection. Connected from "connected (site)" on: a default route exists
  // even where the internet check failed or is off. Metered and
  // guessed-metered both count as expensive; NetworkManager has no
  // reduced-data mode, so a path is never constrained.
  static NetworkPath path(std::uint32_t state, std::uint32_t metered, const std::vector<Device>& devices);

  static NetworkPath::InterfaceType interfaceType(std::uint32_t deviceType);
};

}  // namespace ombrelith::sampling
