/*
 * Samples network throughput and the name of the primary interface. Each read() fetches the
 * counters through a replaceable facility, compares them with those of the last successful read
 * and then stores them for the next. The primary interface is cached with the time it was read,
 * and looked up again after a change notice or when it has grown too old.
 */
#include "Sampling/NetworkSampler.h"

#include "Sampling/NotifyWatch.h"

namespace ombrelith::sampling {

namespace {

class LiveNetworkFacility final : public NetworkSampler::Facility {
 public:
  explicit LiveNetworkFacility(platform::SystemRoots roots)
      : roots_(std::move(roots)), networkChange_(NotifyWatch::networkChange) {}

  std::expected<std::vector<platform::InterfaceStatistics>, core::SamplingError> interfaces() override {
    auto list = platform::readInterfaceStatistics(roots_);
    if (!list) return std::unexpected(core::SamplingError::sysctl((roots_.sys / "class" / "net").string(),
                                                                  list.error().value()));
    return std::move(*list);
  }

  std::optional<std::string> primaryInterface() override { return platform::defaultRouteInterface(roots_); }

  bool networkChanged() override { return networkChange_.changed(); }

 private:
  platform::SystemRoots roots_;
  NotifyWatch networkChange_;
};

}  // namespace

std::unique_ptr<NetworkSampler::Facility> NetworkSampler::liveFacility(const platform::SystemRoots& roots) {
  return std::make_unique<LiveNetworkFacility>(roots);
}

NetworkSampler::NetworkSampler() : NetworkSampler(liveFacility()) {}

NetworkSampler::NetworkSampler(std::unique_ptr<Facility> facility, Clock clock)
    : facility_(std::move(facility)), clock_(std::move(clock)) {}

std::expected<core::NetworkStats, core::SamplingError> NetworkSampler::read() {
  const Instant now = clock_();
  auto interfaces = facility_->interfaces();
  if (!interfaces) return std::unexpected(interfaces.error());

  InterfaceCounterMap counters = NetworkMath::counters(*interfaces);
  // A first read has nothing to compare with, so it passes an elapsed time of 0 and no earlier
  // counters.
  const double elapsed = previous_ ? std::chrono::duration<double>(now - previous_->at).count() : 0;
  std::optional<InterfaceCounterMap> before;
  if (previous_) before = previous_->counters;
  auto [inBPS, outBPS] = NetworkMath::rates(before, counters, elapsed, NetworkMath::countedNames(*interfaces));
  // The counters are moved away here, so the rates must be worked out first. A failed read returns
  // before this point and leaves the old entry alone: after reads at 0 s and 2 s with a failure at
  // 1 s, the rate covers 2 s.
  previous_ = Previous{std::move(counters), now};

  return core::NetworkStats{inBPS, outBPS, primaryInterface(now)};
}

std::optional<std::string> NetworkSampler::primaryInterface(Instant now) {
  // Asked on every read, so that a change announced while nothing was cached
  // is consumed too.
  const bool changed = facility_->networkChanged();
  // All three conditions must hold; a name exactly as old as the limit is already looked up again.
  if (primary_ && !changed && now - primary_->readAt < primaryMaximumAge) return primary_->name;
  auto name = facility_->primaryInterface();
  // Having no primary interface is cached as well, so the lookup is not repeated on every read
  // while offline.
  primary_ = Primary{name, now};
  return name;
}

}  // namespace ombrelith::sampling
