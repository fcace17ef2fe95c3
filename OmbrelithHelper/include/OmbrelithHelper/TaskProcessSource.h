#pragma once

// The helper's process source: every process through the kernel's task
// iterator (see TaskIterator), or through /proc (the app's own sampler) when
// the iterator cannot be used. Why it cannot is logged once, when the helper
// starts; a reading of the iterator that fails is logged once too, and that
// pass reads /proc, so a failure never costs a pass.
//
// The iterator gives each process's figures; what it cannot give cheaply
// (the executable path, and the first argument from which a cut name is
// rebuilt) is read from /proc once per process instance and again when its
// command name changes (exec), as the /proc sampler does. The readings are
// those the /proc sampler gives, except that CPU time keeps the kernel's
// nanoseconds where /proc rounds down to clock ticks.
//
// Every tenth pass also lists /proc (one directory read): a process the
// kernel keeps out of the iterator but lists there is read through its /proc
// files from then on (a new one is found at the next listing).

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Core/Foundation/Log.h"
#include "OmbrelithHelper/HiddenProcesses.h"
#include "OmbrelithHelper/ProcessTable.h"
#include "OmbrelithHelper/TaskIterator.h"
#include "Platform/SystemRoots.h"
#include "Sampling/ProcessSampler.h"

namespace ombrelith::helper {

class TaskProcessSource final : public ProcessTable {
 public:
  // `iterator` is the loaded iterator, or why there is none (logged here).
  // `rule` is the /proc mount's rule for hiding processes.
  TaskProcessSource(std::expected<std::unique_ptr<TaskIterator>, std::string> iterator, ProcMountRule rule = {},
                    platform::SystemRoots roots = {});
  ~TaskProcessSource() override;
  TaskProcessSource(const TaskProcessSource&) = delete;
  TaskProcessSource& operator=(const TaskProcessSource&) = delete;

  // Every process, as root sees them.
  std::expected<std::vector<core::ProcessReading>, core::SamplingError> sample() override;
  std::expected<std::vector<core::ProcessReading>, core::SamplingError> sampleFor(const ProcessViewer& viewer) override;
  std::expected<void, core::SamplingError> sampleInto(const ProcessViewer& viewer,
                                                      std::vector<core::ProcessReading>& readings) override;

  // From each process's smaps_rollup, as root. A figure read in the last
  // half second is answered again without reading, so that clients asking
  // again and again cost no more than one reading each half second.
  void proportionalFootprints(std::span<const std::int32_t> pids,
                              std::vector<std::optional<std::uint64_t>>& bytes) override;
  void proportionalFootprintsFor(const ProcessViewer& viewer, std::span<const std::int32_t> pids,
                                 std::vector<std::optional<std::uint64_t>>& bytes) override;

  // The /proc mount's rule from now on; only while no other call runs (see
  // RuleFollowingTable).
  void setRule(const ProcMountRule& rule) { rule_ = rule; }

  bool readsThroughIterator() const { return iterator_ != nullptr; }
  // Why /proc is read instead; empty while the iterator is used.
  const std::string& fallbackReason() const { return fallbackReason_; }

 private:
  struct State;
  std::expected<std::vector<core::ProcessReading>, core::SamplingError> fromProc(const ProcessViewer& viewer);

  std::unique_ptr<TaskIterator> iterator_;
  std::string fallbackReason_;
  ProcMountRule rule_;
  sampling::ProcessSampler proc_;
  std::shared_ptr<spdlog::logger> log_;
  core::LogOnce readFailureLogged_;
  core::LogOnce missedLogged_;
  std::mutex mutex_;
  std::unique_ptr<State> state_;
  struct Footprints;
  std::unique_ptr<Footprints> footprints_;
};

}  // namespace ombrelith::helper
