#pragma once

// Follows the machine's network path and keeps one summary of it: connected
// or not, metered ("expensive", such as a phone's hotspot or a mobile
// connection) or not, constrained or not, which kind of network it is and the
// name of its first interface. Registered handlers hear of every change.
// One watcher serves the whole program run.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Record.h"
#include "Core/Network/NetworkHistory.h"
#include "Sampling/NetworkPath.h"

namespace ombrelith::sampling {

class ExpensiveNetworkWatcher {
 public:
  struct State {
    bool isExpensive = false;
    bool isConstrained = false;
    bool isConnected = true;
    core::NetworkKind kind = core::NetworkKind::other;  // never asleep
    std::optional<std::string> interface;                 // absent when not connected

    // Before the first path: connected, neither expensive nor constrained,
    // kind other, no interface.
    static State initial() { return {}; }

    friend bool operator==(const State&, const State&) = default;
  };

  using Handler = std::function<void(const State&)>;

  // Follows NetworkManager.
  ExpensiveNetworkWatcher();
  // Follows the given monitor, which it starts now and cancels when destroyed.
  explicit ExpensiveNetworkWatcher(std::unique_ptr<PathMonitor> monitor);
  ~ExpensiveNetworkWatcher();
  ExpensiveNetworkWatcher(const ExpensiveNetworkWatcher&) = delete;
  ExpensiveNetworkWatcher& operator=(const ExpensiveNetworkWatcher&) = delete;

  // The latest state; safe from any thread.
  State current() const;

  // Appends a handler. It is first called at the next change, on the
  // monitor's thread; handlers may read `current()` or register others.
  void onChange(Handler handler);

  // The summary of one path.
  static State state(const NetworkPath& path);

  // The kind of network: offline when not connected; a VPN when the first
  // interface is a tunnel; a hotspot when metered and not mobile; other when
  // neither metered nor of a known type; else Wi-Fi, Ethernet or cellular by
  // the type word ("wifi", "wiredEthernet", "cellular").
  static core::NetworkKind kind(bool connected, bool isExpensive, const std::optional<std::string>& interface,
                                std::optional<std::string_view> typeWord);

 private:
  // Shared with the monitor's handler, so the monitor never keeps the
  // watcher itself alive. Each field has its own lock; none is held while
  // handlers run.
  struct Storage {
    mutable std::mutex stateLock;
    State current;
    std::mutex handlersLock;
    std::vector<Handler> handlers;

    void update(const NetworkPath& path);
  };

  std::unique_ptr<PathMonitor> monitor_;
  std::shared_ptr<Storage> storage_;
};
OMBRELITH_RECORD(ExpensiveNetworkWatcher::State, isExpensive, isConstrained, isConnected, kind, interface);

}  // namespace ombrelith::sampling
