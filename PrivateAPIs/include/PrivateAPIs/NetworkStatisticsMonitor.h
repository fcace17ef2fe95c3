#pragma once

// One figure per process: the bytes it received and sent over TCP since it
// started. Each query asks the kernel for every TCP socket's counts (socket
// diagnostics over netlink), finds the owner of each new socket through
// /proc/<pid>/fd, feeds the ledger and sums it per process. Where the kernel
// offers no socket statistics the monitor is off and answers nothing, and the
// system carries on without per-process network figures.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Core/Foundation/Clock.h"
#include "Platform/SocketOwners.h"
#include "Platform/SocketStats.h"
#include "PrivateAPIs/NetworkStatisticsLedger.h"

namespace ombrelith::privateapis {

class NetworkStatisticsMonitor {
 public:
  // Where the flows come from: the kernel and /proc, or a stand-in in tests.
  class Facility : public ProcessProbe {
   public:
    // Every TCP socket the monitor may count, with its counts. An error
    // (including a dump cut short by the time limit) leaves the ledger as it is.
    virtual std::expected<std::vector<platform::TCPSocketStats>, platform::SocketStatsError> flows() = 0;
    // The owner of every socket the monitor may count, by inode.
    virtual std::unordered_map<std::uint64_t, platform::SocketOwner> owners() = 0;
  };

  // Decides once whether the facility works at all, and says so once when it
  // does not; every later monitor of the same loader is then off at once.
  class Loader {
   public:
    using Probe = std::function<bool()>;
    using Make = std::function<std::unique_ptr<Facility>()>;
    Loader(Probe probe, Make make);
    // The facility, or null when it is unavailable.
    std::unique_ptr<Facility> load();
    // The kernel's socket statistics: the user's own sockets and processes,
    // everyone's when run as root.
    static Loader& live();

   private:
    std::once_flag once_;
    bool available_ = false;
    Probe probe_;
    Make make_;
  };

  explicit NetworkStatisticsMonitor(Loader& loader = Loader::live(),
                                    const core::WallClock& clock = core::WallClock::system());
  // A monitor over a given facility; null makes it off.
  NetworkStatisticsMonitor(std::unique_ptr<Facility> facility, const core::WallClock& clock);
  ~NetworkStatisticsMonitor();
  NetworkStatisticsMonitor(const NetworkStatisticsMonitor&) = delete;
  NetworkStatisticsMonitor& operator=(const NetworkStatisticsMonitor&) = delete;

  // The bytes per process since it started, as far as the monitor has seen
  // them; absent, at once, when the monitor is off. Blocks for the kernel's
  // answer (at most 250 ms) and, when new sockets appeared, the owner lookup.
  std::optional<ProcessByteTotals> cumulativeBytes();

  bool isOn() const { return facility_ != nullptr; }

 private:
  std::unique_ptr<Facility> facility_;
  const core::WallClock& clock_;
  // Queries run one at a time: two overlapping ones could each close the
  // other's newer flows and count their bytes twice.
  std::mutex mutex_;
  NetworkStatisticsLedger ledger_;
  // How many complete dumps in a row have missed each known flow.
  std::unordered_map<NetworkStatisticsLedger::SourceID, int> misses_;
};

}  // namespace ombrelith::privateapis
