#pragma once

// The system's rule for hiding processes as it is now, for a helper that
// runs for hours while an administrator remounts /proc with other options.
//
// The kernel marks a mount table with a priority event whenever it changes
// (see platform::MountTableWatch), so the rule is read again only then,
// which costs one poll per answer; a table that is not the kernel's (a
// test's file) is read again at every look. The rule reaches the process
// table between answers, never while one is under way.

#include <filesystem>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "Core/Foundation/UniqueFd.h"
#include "OmbrelithHelper/HiddenProcesses.h"
#include "OmbrelithHelper/ProcessTable.h"

namespace ombrelith::helper {

// The rule of the proc mount at `mountPoint`, from the table of process 1
// under `proc` (or the helper's own where that cannot be read, as
// readProcMountRule does).
class ProcMountRuleWatch {
 public:
  explicit ProcMountRuleWatch(std::filesystem::path proc = "/proc", std::string mountPoint = "/proc");

  // The rule now, read again when the table changed since the last look.
  // Not safe across threads.
  const ProcMountRule& current();
  // Whether the table is the kernel's, read again only when it tells of a
  // change.
  bool readsOnChangeOnly() const { return kernelTable_; }

 private:
  std::filesystem::path proc_;
  std::string mountPoint_;
  core::UniqueFd watch_;  // the kernel's table, open for its events
  bool kernelTable_ = false;
  ProcMountRule rule_;
};

// A process table whose rule follows the watch's: before each call, when
// the rule changed, `apply` hands it to `table` while no call is under way.
class RuleFollowingTable final : public ProcessTable {
 public:
  using Apply = std::function<void(const ProcMountRule&)>;
  RuleFollowingTable(ProcessTable& table, ProcMountRuleWatch watch, Apply apply);

  std::expected<std::vector<core::ProcessReading>, core::SamplingError> sample() override;
  std::expected<std::vector<core::ProcessReading>, core::SamplingError> sampleFor(const ProcessViewer& viewer) override;
  std::expected<void, core::SamplingError> sampleInto(const ProcessViewer& viewer,
                                                      std::vector<core::ProcessReading>& readings) override;
  void proportionalFootprints(std::span<const std::int32_t> pids,
                              std::vector<std::optional<std::uint64_t>>& bytes) override;
  void proportionalFootprintsFor(const ProcessViewer& viewer, std::span<const std::int32_t> pids,
                                 std::vector<std::optional<std::uint64_t>>& bytes) override;

 private:
  // The calls' lock, shared by the calls under way.
  std::shared_lock<std::shared_mutex> follow();

  ProcessTable& table_;
  std::mutex watchMutex_;
  ProcMountRuleWatch watch_;
  ProcMountRule applied_;
  Apply apply_;
  std::shared_mutex calls_;
};

}  // namespace ombrelith::helper
