#include "PrivateAPIs/NetworkStatisticsMonitor.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <unordered_set>

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Thread.h"

namespace ombrelith::privateapis {

namespace {

auto nstatLog() { return core::logger("privateapis", "nstat"); }

// The kernel's dump walks its socket tables while they change and may miss a
// socket now and then. A flow is taken as closed only after two complete
// dumps in a row missed it; until then its bytes still count where they are.
constexpr int missesBeforeClose = 2;

class LiveFacility final : public NetworkStatisticsMonitor::Facility {
 public:
  LiveFacility() {
    if (::geteuid() != 0) user_ = ::getuid();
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
    auto sockets = platform::readTCPSocketStats(std::chrono::milliseconds(250));
    if (!sockets || !user_) return sockets;
    std::erase_if(*sockets, [&](const platform::TCPSocketStats& s) { return s.uid != *user_; });
    return sockets;
  }

  // Not filtered by user: a notification names no uid, and only the cookie of
  // a socket a dump showed ties it to anything.
  std::optional<std::vector<platform::TCPSocketStats>> ended() override {
    if (!destroyed_) return std::nullopt;
    auto drained = destroyed_->drain();
    if (!drained) {
      nstatLog()->info("TCP destroy notifications failed ({}); ended connections count as last seen",
                       std::strerror(drained.error().code));
      destroyed_.reset();
      return std::nullopt;
    }
    return std::move(*drained);
  }

  std::unordered_map<std::uint64_t, platform::SocketOwner> owners() override { return platform::socketOwners(user_); }
  std::unordered_map<std::uint64_t, platform::SocketOwner> ownersAmong(std::span<const pid_t> pids) override {
    return platform::socketOwnersAmong(pids, user_);
  }

  std::optional<std::int64_t> startSeconds(std::int32_t pid) const override {
    return ProcessProbe::live().startSeconds(pid);
  }
  bool isGone(std::int32_t pid) const override { return ProcessProbe::live().isGone(pid); }

 private:
  std::optional<uid_t> user_;
  std::optional<platform::TCPDestroyWatch> destroyed_;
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
        auto sockets = platform::readTCPSocketStats(std::chrono::seconds(1));
        return sockets || sockets.error().kind != platform::SocketStatsError::Kind::unavailable;
      },
      [] { return std::make_unique<LiveFacility>(); });
  return loader;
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
    std::mutex waiting;
    std::condition_variable_any wake;
    std::unique_lock lock(waiting);
    while (!wake.wait_for(lock, stop, period, [] { return false; }) && !stop.stop_requested()) refresh();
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
  auto flows = facility_->flows();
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
