#pragma once

// One figure per process: the bytes it received and sent over TCP since it
// started. The kernel's socket diagnostics give every TCP socket's counts
// (a dump over netlink); the owner of each new socket is found through
// /proc/<pid>/fd; every report goes into the ledger, which the query sums per
// process. Where the kernel offers no socket statistics the monitor is off and
// answers nothing, and the system carries on without per-process network
// figures.
//
// A connection can open and close between two queries (a fetch of a few
// tenths of a second, between queries seconds apart), so the monitor does not
// wait for them: its own thread looks for new sockets every `watchPeriod`,
// which costs one small read while no connection opens, because the kernel's
// table is dumped again only once its count of opened connections moved;
// the thread is woken too as soon as a known connection ends. The counts of
// known connections are asked for at the queries only, one socket at a time,
// so that what the monitor costs follows its own user's sockets, not the
// machine's. A connection seen once keeps
// its owner; when it ends, the kernel's destroy notification gives its counts
// at the end, so a connection that lasts longer than a period is counted in
// full. Where the monitor may not hear those (the kernel asks CAP_NET_ADMIN of
// a listener in most configurations), an ended connection counts with its
// last-seen counts: its bytes after the last look, at most one period's
// worth, are not counted. Either way a connection that opens and closes
// within one period may go unseen: nothing names its owner.
//
// A connection is counted once, keyed by the kernel's socket cookie: a socket
// that several processes hold goes to one of them, and one that ended stays
// ended, whatever a later dump or notification says of it beyond the bytes it
// adds.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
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
    // The same for a look between queries, which is after new sockets only:
    // a known socket may stand with the counts it had.
    virtual std::expected<std::vector<platform::TCPSocketStats>, platform::SocketStatsError> flowsBetweenQueries() {
      return flows();
    }
    // A descriptor that becomes readable when ended() has something, so that
    // the monitor's thread wakes for it; -1 when there is none.
    virtual int endedDescriptor() const { return -1; }
    // The sockets that ended since the last call, with their counts at the
    // end; absent when the facility hears nothing of ended sockets.
    virtual std::optional<std::vector<platform::TCPSocketStats>> ended() { return std::nullopt; }
    // The owner of every socket the monitor may count, by inode.
    virtual std::unordered_map<std::uint64_t, platform::SocketOwner> owners() = 0;
    // The same, looking only at the given processes.
    virtual std::unordered_map<std::uint64_t, platform::SocketOwner> ownersAmong(std::span<const pid_t> pids) = 0;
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
    // The kernel's socket statistics for one user's sockets and processes
    // (everyone's when absent), whoever runs it.
    static std::unique_ptr<Facility> liveFacility(std::optional<uid_t> user);

   private:
    std::once_flag once_;
    bool available_ = false;
    Probe probe_;
    Make make_;
  };

  // How often the live monitor looks for new sockets between queries: a
  // connection that lasts longer is always seen with its owner.
  static constexpr std::chrono::milliseconds watchPeriod{200};
  // The least number of looks between two walks over every process's
  // descriptors, made when a new socket's owner is not among the processes
  // that already hold connections. A slow walk spaces them further, so that
  // walking takes at most about a twentieth of the time.
  static constexpr int leastLooksBetweenWalks = 3;
  // How long an ended connection is remembered, so that a late word on it
  // (a notification after it left the dumps, a dump that still lists it)
  // adds only the bytes not yet counted.
  static constexpr std::chrono::minutes endedRemembered{2};

  // Over the kernel's socket statistics, looking every `watchPeriod`.
  explicit NetworkStatisticsMonitor(Loader& loader = Loader::live(),
                                    const core::WallClock& clock = core::WallClock::system());
  // A monitor over a given facility (null makes it off), looking every
  // `watchEvery` when it is given and positive, else only when asked
  // (refresh, cumulativeBytes).
  NetworkStatisticsMonitor(std::unique_ptr<Facility> facility, const core::WallClock& clock,
                           std::optional<std::chrono::milliseconds> watchEvery = std::nullopt);
  ~NetworkStatisticsMonitor();
  NetworkStatisticsMonitor(const NetworkStatisticsMonitor&) = delete;
  NetworkStatisticsMonitor& operator=(const NetworkStatisticsMonitor&) = delete;

  // The bytes per process since it started, as far as the monitor has seen
  // them; absent, at once, when the monitor is off. Takes a look first, so
  // it blocks for the kernel's answer (at most 250 ms) and, when new sockets
  // appeared, the owner lookup.
  std::optional<ProcessByteTotals> cumulativeBytes();

  // One look at the sockets, as the monitor's thread takes it every period.
  void refresh();

  bool isOn() const { return facility_ != nullptr; }

 private:
  using SourceID = NetworkStatisticsLedger::SourceID;
  struct Ended {
    std::int32_t pid = 0;
    std::uint64_t uniquePID = 0;
    std::uint64_t rx = 0;  // the counts charged so far
    std::uint64_t tx = 0;
    bool loopback = false;
    core::Date lastHeard;
  };

  void look(bool forQuery);
  void end(SourceID id, core::Date now);
  void addLate(std::unordered_map<SourceID, Ended>::iterator ended, const platform::TCPSocketStats& socket,
               core::Date now);
  void describe(const std::vector<platform::TCPSocketStats>& flows, bool forQuery);

  std::unique_ptr<Facility> facility_;
  const core::WallClock& clock_;
  std::chrono::milliseconds pacingPeriod_;
  // Looks run one at a time: two overlapping ones could each close the
  // other's newer flows and count their bytes twice.
  std::mutex mutex_;
  NetworkStatisticsLedger ledger_;
  // How many complete dumps in a row have missed each known flow.
  std::unordered_map<SourceID, int> misses_;
  // The connections that ended, with what they were charged.
  std::unordered_map<SourceID, Ended> ended_;
  std::uint64_t looks_ = 0;
  std::uint64_t nextWalk_ = 0;  // the first look that may walk every process
  std::jthread watcher_;        // last: stopped and joined before the rest goes
};

}  // namespace ombrelith::privateapis
