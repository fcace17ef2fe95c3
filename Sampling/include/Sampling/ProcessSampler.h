#pragma once

// Reads the process table into one ProcessReading per live process: its
// identity (pid, parent, effective user, start, name, executable path) and its
// cumulative usage (CPU time, memory footprint, storage bytes). Linux keeps no
// per-process energy or wakeup counts, so those are always 0.
//
// What cannot change for one process instance (its path, name and owner) is
// resolved once and cached under (pid, start); the owner is checked again
// every minute or so of passes, since a process may change its user without
// exec. The stat file is read on every pass; the other usage files (io, and
// statm, or status while swap is in use) when the process's CPU ticks have
// moved since they were last read, and at least every ten passes (a process
// that has not run has the same storage counters, and its memory changes only
// by the kernel's doing: dropped or swapped pages). Over the kernel's /proc
// their descriptors are kept open between passes and read again from the
// start, as many as the descriptor limit allows (the soft limit is raised to
// the hard one, and 1,024 are left for the rest of the app); a fixture tree is
// read by opening each file afresh.
// Unprivileged, the kernel refuses the I/O counters of other users' processes:
// those readings come back incomplete (every usage counter 0) and the instance
// is not asked again while it lives.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "Core/Records/ProcessReading.h"
#include "Core/Records/ProcessSource.h"
#include "Core/Records/SamplingError.h"
#include "Platform/SystemRoots.h"

namespace ombrelith::sampling {

class ProcessSampler final : public core::ProcessSource {
 public:
  explicit ProcessSampler(platform::SystemRoots roots = {});
  ~ProcessSampler() override;
  ProcessSampler(const ProcessSampler&) = delete;
  ProcessSampler& operator=(const ProcessSampler&) = delete;

  // One pass over every process, in the kernel's listing order. The usage of
  // a process in `skippingUsageFor` is not read when the process was seen in
  // an earlier pass (its reading comes back incomplete); a process met for
  // the first time is always read in full. Zombies are left out.
  //
  // A table that cannot be listed fails the pass with the `sysctl` case
  // (the /proc folder it read and the errno) rather than answering an empty
  // list, so a caller can fall back to another source; both caches are
  // dropped then.
  // Passes run one at a time.
  std::expected<std::vector<core::ProcessReading>, core::SamplingError> readAll(
      const std::set<std::int32_t>& skippingUsageFor = {});

  std::expected<std::vector<core::ProcessReading>, core::SamplingError> sample() override;
  std::expected<std::vector<core::ProcessReading>, core::SamplingError> sampleSkippingUsage(
      const std::set<std::int32_t>& skippingUsageFor) override;

  // From each process's smaps_rollup, opened for each read (it is read
  // rarely: see core::ProcessSource). Another user's process is refused.
  void proportionalFootprints(std::span<const std::int32_t> pids,
                              std::vector<std::optional<std::uint64_t>>& bytes) override;

 private:
  struct State;
  std::mutex mutex_;
  std::unique_ptr<State> state_;
};

}  // namespace ombrelith::sampling
