#pragma once

// The app's process source: while the privileged helper is enabled it asks
// the helper for a complete reading of every process and waits at most the
// time limit (one second); when the helper is disabled, unreachable, not
// trusted, slow, failing or unreadable, that pass reads the processes itself
// through the local source. A failure of the helper never fails a pass: only
// a failure of the local source does.
//
// The connection is made on the first pass that needs it and kept for the
// next passes (the helper stays running while a client is connected). It is
// dropped when it breaks, when a reply does not come in time (a late reply
// would otherwise be taken for the next pass's answer) and when the helper is
// disabled; the next pass connects again, which starts the helper again if it
// had exited. A helper that misses the time limit (stopped, or stuck) is left
// alone for a while, so that passes do not each wait out the limit: the
// passes read locally, and the helper is tried again after 1 s, then after
// 2 s, 4 s... up to a minute while it keeps missing, and at once again after
// it has answered in time. The helper closes a connection that stays silent past its
// request deadline (as happens between passes at the idle cadence): a kept
// connection found closed is replaced once within the same pass.
//
// Trust: before connecting, the socket must be owned by the expected owner
// (root) and the helper program must be a regular file owned by it and
// writable by nobody else; after connecting, the process listening at the
// other end must run as that owner. Tests inject their own uid as the owner.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Log.h"
#include "Core/Records/ProcessReading.h"
#include "Core/Records/ProcessSource.h"
#include "Core/Records/SamplingError.h"
#include "Platform/NvmeHealth.h"
#include "Sampling/HelperContract.h"
#include "Sampling/HelperSocket.h"

namespace ombrelith::sampling {

struct HelperEndpoint {
  std::filesystem::path socketPath{HelperIdentity::socketPath};
  std::filesystem::path helperProgram{HelperIdentity::installedHelper()};
  // Who must own the socket and the helper program and run the listening end.
  uid_t owner = 0;
  // How long one call may take, from connecting to the end of the reply,
  // measured on the continuous clock.
  core::Duration timeLimit = std::chrono::seconds(1);
  // The continuous clock the waits after a missed time limit are counted on
  // (tests set their own); the time limit itself is always the real one.
  std::function<core::ContinuousClock::time_point()> now = [] { return core::ContinuousClock::now(); };
};

// Whether the files at the endpoint may be trusted; the error says why not.
std::expected<void, std::string> checkHelperFiles(const HelperEndpoint& endpoint);

class HelperProcessSource final : public core::ProcessSource {
 public:
  explicit HelperProcessSource(std::unique_ptr<core::ProcessSource> local, HelperEndpoint endpoint = {});
  ~HelperProcessSource() override;
  HelperProcessSource(const HelperProcessSource&) = delete;
  HelperProcessSource& operator=(const HelperProcessSource&) = delete;

  // The app passes true exactly when the helper's socket unit is installed
  // and enabled. Enabling keeps a cached connection; disabling closes it.
  void setEnabled(bool enabled);
  bool isEnabled() const;

  std::expected<std::vector<core::ProcessReading>, core::SamplingError> sample() override;
  // The skip set matters only to the local source: the helper always reads
  // every counter.
  std::expected<std::vector<core::ProcessReading>, core::SamplingError> sampleSkippingUsage(
      const std::set<std::int32_t>& skippingUsageFor) override;

  // Into readings the caller keeps from pass to pass, reusing their storage.
  std::expected<void, core::SamplingError> sampleSkippingUsageInto(
      const std::set<std::int32_t>& skippingUsageFor, std::vector<core::ProcessReading>& readings) override;

  // Through the helper while the last pass's readings came from it (over the
  // same connection and time limit, at most maxFootprintPIDs a request);
  // through the local source otherwise, or when the helper fails.
  void proportionalFootprints(std::span<const std::int32_t> pids,
                              std::vector<std::optional<std::uint64_t>>& bytes) override;

  // One call to the helper; nothing when it failed in any way.
  std::optional<std::vector<core::ProcessReading>> helperReadings();
  // The same into `readings`: false when it failed, `readings` then holding
  // anything.
  bool helperReadingsInto(std::vector<core::ProcessReading>& readings);

  // The NVMe health logs the helper reads as root, over a connection of
  // their own with `smartTimeLimit`; nothing when the helper is disabled,
  // unreachable or answers anything else.
  std::optional<std::vector<HelperDriveLog>> driveLogs();
  static constexpr core::Duration smartTimeLimit = std::chrono::seconds(5);

 private:
  struct Connection;

  std::expected<std::unique_ptr<Connection>, std::string> connect(HelperDeadline deadline);
  void unreachable(const std::string& why);
  // One request line and its reply (in the connection's `reply`) within the
  // time limit, over the kept connection or a new one; nothing, the failure
  // logged or counted, when there is no reply. `epoch` is the one the
  // connection was taken at, for keep().
  std::unique_ptr<Connection> exchange(const std::string& request, std::uint64_t& epoch);
  // Puts the connection back for the next call, unless it is out of step or
  // was meant to be closed meanwhile.
  void keep(std::unique_ptr<Connection> connection, std::uint64_t epoch);
  void answeredInTime();
  bool helperFootprints(std::span<const std::int32_t> pids, std::vector<std::optional<std::uint64_t>>& bytes);

  std::unique_ptr<core::ProcessSource> local_;
  HelperEndpoint endpoint_;
  // Whether the last pass's readings came from the helper; passes and the
  // footprint reads that follow them run one at a time, on the sampling
  // executor.
  std::atomic<bool> lastPassThroughHelper_ = false;
  std::shared_ptr<spdlog::logger> log_;
  core::LogOnce unreachableLogged_;
  // Which source a reading came from is logged when it changes to the helper.
  core::LogOnce answeredLogged_;

  mutable std::mutex mutex_;
  bool enabled_ = false;
  // Bumped by every setEnabled, so that a call in flight does not put back a
  // connection that was meant to be closed.
  std::uint64_t epoch_ = 0;
  std::unique_ptr<Connection> connection_;
  // After a missed time limit: when the helper is tried again, and how long
  // the next wait lasts should it miss again.
  std::optional<core::ContinuousClock::time_point> retryAt_;
  core::Duration nextWait_ = firstWait;
  core::LogOnce missedLogged_;
  static constexpr core::Duration firstWait = std::chrono::seconds(1);
  static constexpr core::Duration longestWait = std::chrono::minutes(1);
  void missed();
};

// A reader of one controller's health log that opens the device when this
// process may (root) and otherwise takes the log the helper read, asking the
// helper at most once per second for all controllers together.
platform::NvmeLogRead nvmeLogReadThroughHelper(std::shared_ptr<HelperProcessSource> helper);

}  // namespace ombrelith::sampling
