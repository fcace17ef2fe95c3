#include "PrivateAPIs/NetworkStatisticsMonitor.h"

#include <unordered_set>

#include <unistd.h>

#include "Core/Foundation/Log.h"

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
  }

  std::expected<std::vector<platform::TCPSocketStats>, platform::SocketStatsError> flows() override {
    auto sockets = platform::readTCPSocketStats(std::chrono::milliseconds(250));
    if (!sockets || !user_) return sockets;
    std::erase_if(*sockets, [&](const platform::TCPSocketStats& s) { return s.uid != *user_; });
    return sockets;
  }

  std::unordered_map<std::uint64_t, platform::SocketOwner> owners() override { return platform::socketOwners(user_); }

  std::optional<std::int64_t> startSeconds(std::int32_t pid) const override {
    return ProcessProbe::live().startSeconds(pid);
  }
  bool isGone(std::int32_t pid) const override { return ProcessProbe::live().isGone(pid); }

 private:
  std::optional<uid_t> user_;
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
    : NetworkStatisticsMonitor(loader.load(), clock) {}

NetworkStatisticsMonitor::NetworkStatisticsMonitor(std::unique_ptr<Facility> facility, const core::WallClock& clock)
    : facility_(std::move(facility)), clock_(clock) {}

NetworkStatisticsMonitor::~NetworkStatisticsMonitor() = default;

std::optional<ProcessByteTotals> NetworkStatisticsMonitor::cumulativeBytes() {
  if (!facility_) return std::nullopt;
  std::lock_guard lock(mutex_);

  // A failed or late dump changes nothing: the answer is the ledger as it stands.
  if (auto flows = facility_->flows()) {
    std::unordered_set<NetworkStatisticsLedger::SourceID> seen;
    for (const auto& flow : *flows) {
      NetworkStatisticsLedger::Update counts;
      counts.rx = flow.bytesReceived;
      counts.tx = flow.bytesAcked;
      counts.loopback = flow.loopback;
      ledger_.update(counts, flow.cookie);
      seen.insert(flow.cookie);
      misses_.erase(flow.cookie);
    }

    std::vector<NetworkStatisticsLedger::SourceID> ended;
    for (const auto& [id, source] : ledger_.sources())
      if (!seen.contains(id) && ++misses_[id] >= missesBeforeClose) ended.push_back(id);
    const auto now = clock_.now();
    for (auto id : ended) {
      ledger_.close(id, now);
      misses_.erase(id);
    }

    // Looking up owners walks every process's descriptors, so it happens
    // only while some flow has not been looked up yet.
    if (!ledger_.sources().empty() && ledger_.needsDescriptions()) {
      auto owners = facility_->owners();
      for (const auto& flow : *flows) {
        auto source = ledger_.sources().find(flow.cookie);
        if (source == ledger_.sources().end() || source->second.described) continue;
        NetworkStatisticsLedger::Update description;
        description.described = true;
        if (auto owner = owners.find(flow.inode); flow.inode != 0 && owner != owners.end()) {
          description.pid = owner->second.pid;
          // The start in ticks names the process instance; one more keeps 0 as "unknown".
          description.uniquePID = owner->second.startTicks + 1;
        }
        ledger_.update(description, flow.cookie);
      }
    }
  }

  ledger_.prune(*facility_);
  return ledger_.totals();
}

}  // namespace ombrelith::privateapis
