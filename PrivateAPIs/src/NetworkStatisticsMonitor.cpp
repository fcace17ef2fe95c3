#include "PrivateAPIs/NetworkStatisticsMonitor.h"

#include <malloc.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <unordered_set>

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Thread.h"
#include "Core/Foundation/UniqueFd.h"

namespace ombrelith::privateapis {

namespace {

auto nstatLog() { return core::logger("privateapis", "nstat"); }

// The kernel's dump walks its socket tables while they change and may miss a
// socket now and then. A flow is taken as closed only after two complete
// dumps in a row missed it; until then its bytes still count where they are.
constexpr int missesBeforeClose = 2;

// The CPU time this thread has used, which the kernel's work for its system
// calls is part of.
std::chrono::nanoseconds threadCPU() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

class LiveFacility final : public NetworkStatisticsMonitor::Facility {
 public:
  // A dump waits this many times its own cost after the last one, so that
  // dumping takes at most a thousandth of a core whatever the table holds
  // and however fast others open connections (the walk of the kernel's
  // table costs a millisecond or two however few sockets it holds); a new
  // socket is then found that much later.
  static constexpr int dumpSpacing = 1000;
  // Run as root the monitor counts everyone's sockets, whose dump others'
  // sockets are part of by right: it is spaced to a twentieth of a core, so
  // that a short connection is still seen on a busy machine.
  static constexpr int everyonesDumpSpacing = 20;
  static constexpr int mostQuietSpacing = 32 * dumpSpacing;
  static constexpr auto fruitlessGrace = std::chrono::seconds(5);
  // Past this many sockets (everyone's, as root) one dump costs less than
  // asking for each.
  static constexpr std::size_t askedAtMost = 256;

  explicit LiveFacility(std::optional<uid_t> user) : user_(user) {
    if (auto watch = platform::TCPDestroyWatch::open()) {
      destroyed_.emplace(std::move(*watch));
    } else {
      static std::once_flag said;
      std::call_once(said, [&] {
        nstatLog()->info("TCP destroy notifications unavailable ({}); ended connections count as last seen",
                         std::strerror(watch.error().code));
      });
    }
  }

  std::expected<std::vector<platform::TCPSocketStats>, platform::SocketStatsError> flows() override {
    return look(true);
  }
  std::expected<std::vector<platform::TCPSocketStats>, platform::SocketStatsError> flowsBetweenQueries() override {
    return look(false);
  }

  // Only the ends of the sockets a dump showed are let through, by the
  // watch's filter in the kernel and again on reading.
  std::optional<std::vector<platform::TCPSocketStats>> ended() override {
    if (!destroyed_ || destroyFailed_) return std::nullopt;
    auto drained = destroyed_->drain();
    if (!drained) {
      nstatLog()->info("TCP destroy notifications failed ({}); ended connections count as last seen",
                       std::strerror(drained.error().code));
      destroyFailed_ = true;
      return std::nullopt;
    }
    // An ended socket is no longer asked for.
    if (!drained->empty()) {
      std::vector<std::uint64_t> gone;
      gone.reserve(drained->size());
      for (const auto& socket : *drained) gone.push_back(socket.cookie);
      std::ranges::sort(gone);
      std::erase_if(known_,
                    [&](const platform::TCPSocketStats& s) { return std::ranges::binary_search(gone, s.cookie); });
      follow();
    }
    return std::move(*drained);
  }

  int endedDescriptor() const override { return destroyed_ && !destroyFailed_ ? destroyed_->descriptor() : -1; }

  std::unordered_map<std::uint64_t, platform::SocketOwner> owners() override { return platform::socketOwners(user_); }
  std::unordered_map<std::uint64_t, platform::SocketOwner> ownersAmong(std::span<const pid_t> pids) override {
    return platform::socketOwnersAmong(pids, user_);
  }

  std::optional<std::int64_t> startSeconds(std::int32_t pid) const override {
    return ProcessProbe::live().startSeconds(pid);
  }
  bool isGone(std::int32_t pid) const override { return ProcessProbe::live().isGone(pid); }

 private:
  using Sockets = std::vector<platform::TCPSocketStats>;
  using Answer = std::expected<Sockets, platform::SocketStatsError>;

  Answer look(bool counts) {
    constexpr auto limit = std::chrono::milliseconds(250);
    // Between queries the cheaper count of sockets in use tells whether a
    // socket may have appeared; a query reads the opened count too, which
    // catches one that appeared as another went.
    const auto inUse = platform::readTCPInUse();
    std::optional<std::uint64_t> opens;
    if (counts) opens = platform::readTCPOpens();
    const auto now = std::chrono::steady_clock::now();
    const bool mayHaveNew =
        !dumped_ || !inUse || inUse != inUseAtDump_ || (counts && (!opens || opens != opensAtDump_));
    const bool asksEach = user_ || known_.size() <= askedAtMost;
    if (mayHaveNew || (counts && !asksEach)) {
      // A dump paced away leaves the sockets as last known, to be looked for
      // again at the next look.
      if (now < nextDump_ || (!counts && now < nextQuietDump_))
        return counts && asksEach ? ask(known_, limit) : Answer(known_);
      const auto started = threadCPU();
      // Another user's sockets are read no further than their header; this
      // user's come without counts, which are asked for below.
      auto dumped = platform::readTCPSocketStats(limit, user_, !user_);
      const auto cost = threadCPU() - started;
      const int spacing = user_ ? dumpSpacing : everyonesDumpSpacing;
      if (!dumped) {
        nextDump_ = now + spacing * cost;
        return std::unexpected(dumped.error());
      }
      // Dumps between queries that find nothing new of this user's, for
      // longer than a few seconds, are someone else's doing (connections
      // opened and closed by others move the counts as much as this user's
      // would): each further one waits twice as long as the last, up to 32
      // times the plain spacing, until one finds a new socket again. The
      // queries' own dumps keep the plain spacing.
      const bool foundNew = std::ranges::any_of(*dumped, [&](const platform::TCPSocketStats& socket) {
        return std::ranges::find(known_, socket.cookie, &platform::TCPSocketStats::cookie) == known_.end();
      });
      if (foundNew || !user_) {
        quietSpacing_ = spacing;
        lastFound_ = now;
      } else if (!counts && now - lastFound_ > fruitlessGrace) {
        quietSpacing_ = std::min(2 * quietSpacing_, mostQuietSpacing);
      }
      nextDump_ = now + spacing * cost;
      nextQuietDump_ = now + quietSpacing_ * cost;
      inUseAtDump_ = inUse;
      opensAtDump_ = counts ? opens : platform::readTCPOpens();
      dumped_ = true;
      if (user_) {
        if (counts) return ask(*dumped, limit);
        // The sockets already known keep their counts until the next query.
        Sockets fresh, kept;
        for (auto& socket : *dumped) {
          auto same = std::ranges::find(known_, socket.cookie, &platform::TCPSocketStats::cookie);
          if (same == known_.end()) {
            fresh.push_back(std::move(socket));
          } else {
            same->inode = socket.inode;
            same->state = socket.state;
            kept.push_back(*same);
          }
        }
        auto counted = platform::queryTCPSockets(fresh, limit);
        if (!counted) return std::unexpected(counted.error());
        kept.insert(kept.end(), counted->begin(), counted->end());
        return settle(std::move(kept));
      }
      return settle(std::move(*dumped));
    }
    if (!counts) return known_;
    return ask(known_, limit);
  }

  Answer ask(const Sockets& sockets, std::chrono::milliseconds limit) {
    auto asked = platform::queryTCPSockets(sockets, limit);
    if (!asked) return std::unexpected(asked.error());
    return settle(std::move(*asked));
  }

  // Keeps the list, follows its sockets' ends, and gives back the memory of
  // a larger list than the present one.
  Answer settle(Sockets sockets) {
    const std::size_t peak = known_.capacity();
    known_ = std::move(sockets);
    if (known_.capacity() > 2 * known_.size() + 64) known_.shrink_to_fit();
    constexpr std::size_t largeBytes = 1 << 20;
    if (peak * sizeof(platform::TCPSocketStats) > largeBytes && known_.size() * 4 < peak) ::malloc_trim(0);
    follow();
    return known_;
  }

  void follow() {
    if (!destroyed_ || destroyFailed_) return;
    std::vector<std::uint64_t> cookies;
    cookies.reserve(known_.size());
    for (const auto& socket : known_) cookies.push_back(socket.cookie);
    destroyed_->follow(std::move(cookies));
  }

  std::optional<uid_t> user_;
  std::optional<platform::TCPDestroyWatch> destroyed_;
  // Read by the monitor's thread as it waits, outside the looks.
  std::atomic<bool> destroyFailed_{false};
  Sockets known_;  // this user's sockets (everyone's as root) as last read
  bool dumped_ = false;
  std::optional<std::uint64_t> inUseAtDump_;
  std::optional<std::uint64_t> opensAtDump_;
  std::chrono::steady_clock::time_point nextDump_{};
  std::chrono::steady_clock::time_point nextQuietDump_{};
  int quietSpacing_ = dumpSpacing;
  std::chrono::steady_clock::time_point lastFound_ = std::chrono::steady_clock::now();
};

}  // namespace

NetworkStatisticsMonitor::Loader::Loader(Probe probe, Make make) : probe_(std::move(probe)), make_(std::move(make)) {}

std::unique_ptr<NetworkStatisticsMonitor::Facility> NetworkStatisticsMonitor::Loader::load() {
  std::call_once(once_, [this] {
    available_ = probe_();
    if (!available_) nstatLog()->info("sock_diag netlink unavailable; per-app network rates off");
  });
  return available_ ? make_() : nullptr;
}

NetworkStatisticsMonitor::Loader& NetworkStatisticsMonitor::Loader::live() {
  static Loader loader(
      [] {
        // Only a kernel without the facility turns it off for good; a slow
        // or failed first dump may pass.
        std::optional<uid_t> user;
        if (::geteuid() != 0) user = ::getuid();
        auto sockets = platform::readTCPSocketStats(std::chrono::seconds(1), user, false);
        return sockets || sockets.error().kind != platform::SocketStatsError::Kind::unavailable;
      },
      [] {
        std::optional<uid_t> user;
        if (::geteuid() != 0) user = ::getuid();
        return liveFacility(user);
      });
  return loader;
}

std::unique_ptr<NetworkStatisticsMonitor::Facility> NetworkStatisticsMonitor::Loader::liveFacility(
    std::optional<uid_t> user) {
  return std::make_unique<LiveFacility>(user);
}

NetworkStatisticsMonitor::NetworkStatisticsMonitor(Loader& loader, const core::WallClock& clock)
    : NetworkStatisticsMonitor(loader.load(), clock, watchPeriod) {}

NetworkStatisticsMonitor::NetworkStatisticsMonitor(std::unique_ptr<Facility> facility, const core::WallClock& clock,
                                                   std::optional<std::chrono::milliseconds> watchEvery)
    : facility_(std::move(facility)),
      clock_(clock),
      pacingPeriod_(watchEvery && watchEvery->count() > 0 ? *watchEvery : watchPeriod) {
  if (!facility_ || !watchEvery || watchEvery->count() <= 0) return;
  watcher_ = std::jthread([this, period = *watchEvery](std::stop_token stop) {
    core::setCurrentThreadName("app.ombrelith.privateapis.nstat");
    // Woken by the period, by a known connection's end, or by the stop.
    core::UniqueFd stopped(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stopped) {
      std::mutex waiting;
      std::condition_variable_any wake;
      std::unique_lock lock(waiting);
      while (!wake.wait_for(lock, stop, period, [] { return false; }) && !stop.stop_requested()) refresh();
      return;
    }
    std::stop_callback poke(stop, [&] {
      const std::uint64_t one = 1;
      (void)!::write(stopped.get(), &one, sizeof one);
    });
    while (!stop.stop_requested()) {
      pollfd waits[2] = {{stopped.get(), POLLIN, 0}, {facility_->endedDescriptor(), POLLIN, 0}};
      if (::poll(waits, waits[1].fd >= 0 ? 2 : 1, static_cast<int>(period.count())) < 0 && errno != EINTR) break;
      if (stop.stop_requested()) break;
      refresh();
    }
  });
}

NetworkStatisticsMonitor::~NetworkStatisticsMonitor() = default;

std::optional<ProcessByteTotals> NetworkStatisticsMonitor::cumulativeBytes() {
  if (!facility_) return std::nullopt;
  std::lock_guard lock(mutex_);
  look(true);
  ledger_.prune(*facility_);
  return ledger_.totals();
}

void NetworkStatisticsMonitor::refresh() {
  if (!facility_) return;
  std::lock_guard lock(mutex_);
  look(false);
}

void NetworkStatisticsMonitor::look(bool forQuery) {
  ++looks_;
  const auto now = clock_.now();

  // Ended sockets first: a dump taken after a socket's end no longer lists it,
  // and its final counts are the larger.
  if (auto ended = facility_->ended()) {
    for (const auto& socket : *ended) {
      if (auto known = ended_.find(socket.cookie); known != ended_.end()) {
        addLate(known, socket, now);
        continue;
      }
      // A socket no dump showed has no owner to charge.
      if (!ledger_.sources().contains(socket.cookie)) continue;
      NetworkStatisticsLedger::Update counts;
      counts.rx = socket.bytesReceived;
      counts.tx = socket.bytesAcked;
      ledger_.update(counts, socket.cookie);
      end(socket.cookie, now);
    }
  }

  // A failed or late dump changes nothing more: the answer is the ledger as it stands.
  auto flows = forQuery ? facility_->flows() : facility_->flowsBetweenQueries();
  if (flows) {
    std::unordered_set<SourceID> seen;
    for (const auto& flow : *flows) {
      // A flow taken as ended may still be listed (a dump that missed it
      // twice, or an older dump given again): only its growth counts.
      if (auto known = ended_.find(flow.cookie); known != ended_.end()) {
        addLate(known, flow, now);
        continue;
      }
      NetworkStatisticsLedger::Update counts;
      counts.rx = flow.bytesReceived;
      counts.tx = flow.bytesAcked;
      counts.loopback = flow.loopback;
      ledger_.update(counts, flow.cookie);
      seen.insert(flow.cookie);
      misses_.erase(flow.cookie);
    }

    std::vector<SourceID> gone;
    for (const auto& [id, source] : ledger_.sources())
      if (!seen.contains(id) && ++misses_[id] >= missesBeforeClose) gone.push_back(id);
    for (auto id : gone) end(id, now);

    describe(*flows, forQuery);
  }

  if (forQuery)
    std::erase_if(ended_, [&](const auto& entry) {
      return now - entry.second.lastHeard > std::chrono::duration<double>(endedRemembered);
    });
}

void NetworkStatisticsMonitor::end(SourceID id, core::Date now) {
  misses_.erase(id);
  auto source = ledger_.sources().find(id);
  if (source == ledger_.sources().end()) return;
  const auto& flow = source->second;
  ended_[id] = Ended{flow.pid, flow.uniquePID, flow.rx, flow.tx, flow.loopback, now};
  ledger_.close(id, now);
}

void NetworkStatisticsMonitor::addLate(std::unordered_map<SourceID, Ended>::iterator ended,
                                       const platform::TCPSocketStats& socket, core::Date now) {
  auto& charged = ended->second;
  charged.lastHeard = now;
  const std::uint64_t rx = socket.bytesReceived.value_or(0), tx = socket.bytesAcked.value_or(0);
  const std::uint64_t moreRx = rx > charged.rx ? rx - charged.rx : 0;
  const std::uint64_t moreTx = tx > charged.tx ? tx - charged.tx : 0;
  charged.rx = std::max(charged.rx, rx);
  charged.tx = std::max(charged.tx, tx);
  if ((moreRx == 0 && moreTx == 0) || charged.pid < 1 || charged.loopback) return;
  // The bytes not yet counted join the process's ended flows, as a flow of
  // their own that opens and closes at once.
  NetworkStatisticsLedger::Update late;
  late.pid = charged.pid;
  late.uniquePID = charged.uniquePID;
  late.rx = moreRx;
  late.tx = moreTx;
  late.loopback = false;
  late.described = true;
  ledger_.update(late, ended->first);
  ledger_.close(ended->first, now);
}

void NetworkStatisticsMonitor::describe(const std::vector<platform::TCPSocketStats>& flows, bool forQuery) {
  std::vector<const platform::TCPSocketStats*> pending;
  for (const auto& flow : flows) {
    auto source = ledger_.sources().find(flow.cookie);
    if (source == ledger_.sources().end() || source->second.described) continue;
    if (flow.inode == 0) {
      // No process holds it any more: there is no owner to find.
      NetworkStatisticsLedger::Update orphan;
      orphan.described = true;
      ledger_.update(orphan, flow.cookie);
      continue;
    }
    pending.push_back(&flow);
  }
  if (pending.empty()) return;

  auto settle = [&](const std::unordered_map<std::uint64_t, platform::SocketOwner>& owners, bool last) {
    std::erase_if(pending, [&](const platform::TCPSocketStats* flow) {
      auto owner = owners.find(flow->inode);
      if (owner == owners.end() && !last) return false;
      NetworkStatisticsLedger::Update description;
      description.described = true;
      if (owner != owners.end()) {
        description.pid = owner->second.pid;
        // The start in ticks names the process instance; one more keeps 0 as "unknown".
        description.uniquePID = owner->second.startTicks + 1;
      }
      ledger_.update(description, flow->cookie);
      return true;
    });
  };

  // New connections mostly come from processes that already hold some: their
  // descriptors are looked at first.
  std::vector<pid_t> holders;
  for (const auto& [id, source] : ledger_.sources())
    if (source.described && source.pid > 0) holders.push_back(source.pid);
  for (const auto& [pid, record] : ledger_.closed()) holders.push_back(pid);
  std::ranges::sort(holders);
  holders.erase(std::ranges::unique(holders).begin(), holders.end());
  if (!holders.empty()) settle(facility_->ownersAmong(holders), false);
  if (pending.empty()) return;

  // Walking every process's descriptors is the costly part: between queries
  // it waits its turn, and the flows wait undescribed until the next look.
  if (!forQuery && looks_ < nextWalk_) return;
  const auto started = std::chrono::steady_clock::now();
  settle(facility_->owners(), true);
  const auto took = std::chrono::steady_clock::now() - started;
  const auto spacing = std::max<std::int64_t>(leastLooksBetweenWalks, 20 * took / pacingPeriod_);
  nextWalk_ = looks_ + static_cast<std::uint64_t>(spacing);
}

}  // namespace ombrelith::privateapis
