#pragma once

// Keeps two histories for the network page and the day story: each change
// of the connection kind (Wi-Fi, Ethernet, hotspot, VPN, cellular, other,
// offline, asleep) with its interface, and one Wi-Fi signal reading a minute
// while joined to Wi-Fi. One recorder serves the app for its whole run and
// keeps the history store of the last live pipeline that attached one.
// Snapshots reach it on the snapshot loop's thread and path changes, sleeps
// and the quit on the main thread, so each call holds the recorder's lock.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Core/Foundation/Clock.h"
#include "Core/Network/NetworkDetails.h"
#include "Core/Network/NetworkHistory.h"
#include "Core/Records/Snapshot.h"
#include "Core/Records/Stores.h"
#include "Sampling/ExpensiveNetworkWatcher.h"

namespace ombrelith::recorders {

class NetworkRecorder {
 public:
  // The joined Wi-Fi link now, or nothing (no Wi-Fi interface, or off).
  using WiFiReader = std::function<std::optional<core::NetworkDetails::WiFi>()>;

  struct State {
    core::NetworkKind kind = core::NetworkKind::other;
    std::optional<std::string> interface;
    friend bool operator==(const State&, const State&) = default;
  };

  NetworkRecorder(WiFiReader wifi, const core::WallClock& clock = core::WallClock::system());
  ~NetworkRecorder();
  NetworkRecorder(const NetworkRecorder&) = delete;
  NetworkRecorder& operator=(const NetworkRecorder&) = delete;

  // The recorder the network-path handler reaches; set by the watchers.
  static NetworkRecorder* current();
  void makeCurrent();

  // Takes a live pipeline's history (one that keeps no network history
  // leaves the recorder without a store). A known state is saved at once,
  // so a freshly opened history begins with it.
  void attach(std::shared_ptr<core::HistoryStore> history);
  // Records a change of kind or interface; the watcher's placeholder state
  // from before its first path is ignored. Without a store the state is
  // still remembered, and saved by the next attach.
  void pathChanged(const sampling::ExpensiveNetworkWatcher::State& state, core::Date at);
  // The machine goes to sleep or the app quits: one asleep change, however
  // often it is asked.
  void recordAsleep(core::Date at);
  // At most one Wi-Fi reading per wall-clock minute of the snapshot's time;
  // none while offline.
  void record(const core::Snapshot& snapshot);

  std::optional<State> last() const;

 private:
  void save(const core::NetworkChange& change);

  mutable std::mutex mutex_;
  WiFiReader wifi_;
  const core::WallClock& clock_;
  std::shared_ptr<core::NetworkHistoryStore> store_;
  std::optional<State> last_;
  std::optional<std::int64_t> lastWiFiMinute_;
};

}  // namespace ombrelith::recorders
