/*
 * Supplies per-process byte totals from a network monitor it owns, and the user id by which
 * readings can be narrowed.
 */
#include "Sampling/ProcessNetworkSampler.h"

#include <unistd.h>

namespace ombrelith::sampling {

ProcessNetworkSampler::ProcessNetworkSampler() = default;

ProcessNetworkSampler::ProcessNetworkSampler(std::unique_ptr<privateapis::NetworkStatisticsMonitor::Facility> facility,
                                             const core::WallClock& clock,
                                             std::optional<std::chrono::milliseconds> watchEvery)
    : monitor_(std::move(facility), clock, watchEvery) {}

std::optional<privateapis::ProcessByteTotals> ProcessNetworkSampler::counters() { return monitor_.cumulativeBytes(); }

// The real user id of the running process, not the effective one; it is present on every call.
std::optional<std::uint32_t> ProcessNetworkSampler::userID() const { return static_cast<std::uint32_t>(::getuid()); }

}  // namespace ombrelith::sampling
