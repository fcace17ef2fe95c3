/*
 * Keeps the latest network state and tells handlers when it changes. The monitor delivers a
 * NetworkPath, state() reduces it to flags, a kind and an interface name, and Storage::update()
 * stores the result and calls the handlers if it differs from the last. Storage is shared with the
 * monitor's callback and has one lock for the state and another for the handlers.
 */
#include "Sampling/ExpensiveNetworkWatcher.h"

#include <array>

#include "Core/Foundation/Log.h"

namespace ombrelith::sampling {

namespace {

std::optional<std::string_view> typeWord(NetworkPath::InterfaceType type) {
  switch (type) {
    case NetworkPath::InterfaceType::wifi: return "wifi";
    case NetworkPath::InterfaceType::cellular: return "cellular";
    case NetworkPath::InterfaceType::wiredEthernet: return "wiredEthernet";
    case NetworkPath::InterfaceType::loopback:
    case NetworkPath::InterfaceType::other: return std::nullopt;
  }
  return std::nullopt;
}

// Tunnel interfaces of VPN clients: OpenVPN's tun and tap, PPP links, IPsec
// and WireGuard's wg; utun is what such tunnels are called elsewhere.
bool isTunnel(std::string_view name) {
  static constexpr std::array<std::string_view, 6> prefixes{"utun", "ipsec", "ppp", "tun", "tap", "wg"};
  for (auto prefix : prefixes)
    if (name.starts_with(prefix)) return true;
  return false;
}

}  // namespace

ExpensiveNetworkWatcher::ExpensiveNetworkWatcher() : ExpensiveNetworkWatcher(networkManagerPathMonitor()) {}

ExpensiveNetworkWatcher::ExpensiveNetworkWatcher(std::unique_ptr<PathMonitor> monitor)
    : monitor_(std::move(monitor)), storage_(std::make_shared<Storage>()) {
  // Without a monitor the state keeps its initial value and no handler is called.
  if (!monitor_) return;
  // The callback owns a share of the storage instead of pointing at the watcher, so the storage
  // lives as long as the callback does.
  monitor_->start([storage = storage_](const NetworkPath& path) { storage->update(path); });
}

ExpensiveNetworkWatcher::~ExpensiveNetworkWatcher() {
  if (monitor_) monitor_->cancel();
}

ExpensiveNetworkWatcher::State ExpensiveNetworkWatcher::current() const {
  std::lock_guard lock(storage_->stateLock);
  return storage_->current;
}

void ExpensiveNetworkWatcher::onChange(Handler handler) {
  std::lock_guard lock(storage_->handlersLock);
  // The handler is not called with the present state, only from the next change on.
  storage_->handlers.push_back(std::move(handler));
}

// The order of the tests decides: an expensive path over "wg0" is vpn, expensive wifi is hotspot,
// expensive cellular stays cellular.
core::NetworkKind ExpensiveNetworkWatcher::kind(bool connected, bool isExpensive,
                                                const std::optional<std::string>& interface,
                                                std::optional<std::string_view> typeWord) {
  using core::NetworkKind;
  if (!connected) return NetworkKind::offline;
  if (interface && isTunnel(*interface)) return NetworkKind::vpn;
  // An absent word also differs from "cellular", so an expensive path of unknown type counts as a
  // hotspot.
  if (isExpensive && typeWord != "cellular") return NetworkKind::hotspot;
  if (!isExpensive && !typeWord) return NetworkKind::other;
  if (typeWord == "wifi") return NetworkKind::wifi;
  if (typeWord == "wiredEthernet") return NetworkKind::ethernet;
  if (typeWord == "cellular") return NetworkKind::cellular;
  return NetworkKind::other;
}

ExpensiveNetworkWatcher::State ExpensiveNetworkWatcher::state(const NetworkPath& path) {
  std::optional<std::string> interface;
  std::optional<std::string_view> word;
  if (!path.availableInterfaces.empty()) {
    // Only the first interface counts: with tun0 ahead of a wifi interface the kind is vpn.
    interface = path.availableInterfaces.front().name;
    word = typeWord(path.availableInterfaces.front().type);
  }
  const bool connected = path.isSatisfied;
  State state{path.isExpensive, path.isConstrained, connected, kind(connected, path.isExpensive, interface, word),
              connected ? interface : std::nullopt};
  return state;
}

void ExpensiveNetworkWatcher::Storage::update(const NetworkPath& path) {
  const State next = state(path);
  bool differed = false;
  {
    // Comparing and replacing under one lock measures each update against the state it really
    // replaces.
    std::lock_guard lock(stateLock);
    differed = !(next == current);
    current = next;
  }
  if (!differed) return;

  static auto log = core::logger("sampling", "network");
  log->info("Network: connected {}, expensive {}, constrained {}", next.isConnected, next.isExpensive,
            next.isConstrained);
  std::vector<Handler> copy;
  {
    std::lock_guard lock(handlersLock);
    // Handlers run on a copy with no lock held, so they may call current() or onChange() without a
    // deadlock.
    copy = handlers;
  }
  for (const auto& handler : copy) handler(next);
}

}  // namespace ombrelith::sampling
