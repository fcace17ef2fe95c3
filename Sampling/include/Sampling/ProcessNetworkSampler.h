#pragma once

// Where the snapshot sampler gets per-process network byte counts: the
// cumulative bytes each process received and sent since it started, from
// the network statistics monitor. When the monitor is off (the kernel offers
// no socket statistics) every query answers nothing and the snapshots carry
// no per-process network figures.

#include <cstdint>
#include <memory>
#include <optional>

#include "Core/Foundation/Clock.h"
#include "PrivateAPIs/NetworkStatisticsLedger.h"
#include "PrivateAPIs/NetworkStatisticsMonitor.h"

namespace ombrelith::sampling {

class ProcessNetworkSource {
 public:
  virtual ~ProcessNetworkSource() = default;
  // The cumulative counts by pid; absent when none can be had. Blocking.
  virtual std::optional<privateapis::ProcessByteTotals> counters() = 0;
  // Rates are computed for this user's processes only; for everyone's when absent.
  virtual std::optional<std::uint32_t> userID() const = 0;
};

class ProcessNetworkSampler final : public ProcessNetworkSource {
 public:
  // Over a monitor of the kernel's socket statistics.
  ProcessNetworkSampler();
  // Over a monitor of the given facility (null: the monitor is off), which
  // looks between queries every `watchEvery` when it is given.
  ProcessNetworkSampler(std::unique_ptr<privateapis::NetworkStatisticsMonitor::Facility> facility,
                        const core::WallClock& clock,
                        std::optional<std::chrono::milliseconds> watchEvery = std::nullopt);

  // The monitor's answer, unchanged.
  std::optional<privateapis::ProcessByteTotals> counters() override;
  // The real user id of this program: the app sees its own user's sockets.
  std::optional<std::uint32_t> userID() const override;

 private:
  privateapis::NetworkStatisticsMonitor monitor_;
};

}  // namespace ombrelith::sampling
