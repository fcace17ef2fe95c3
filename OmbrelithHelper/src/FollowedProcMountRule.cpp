/*
 * Keeps a process table's hiding rule in step with the /proc mount while calls to it run on
 * several threads. Each call passes through follow(), which asks the watch for the present rule,
 * applies a changed one while no other call is inside the table, and returns a shared lock that
 * the call holds until it has its answer. Calls therefore run side by side, and none sees the rule
 * change midway.
 */
#include "OmbrelithHelper/FollowedProcMountRule.h"

#include <linux/magic.h>
#include <sys/vfs.h>

#include <utility>

#include "Platform/MountTableWatch.h"

namespace ombrelith::helper {

ProcMountRuleWatch::ProcMountRuleWatch(std::filesystem::path proc, std::string mountPoint)
    : proc_(std::move(proc)), mountPoint_(std::move(mountPoint)) {
  // Opened before the first reading, so that no change falls between them.
  for (const char* owner : {"1", "self"}) {
    // Process 1's table lists the mounts of its own mount namespace; "self" is tried only when
    // that one cannot be opened.
    if (auto opened = platform::openMountTableWatch(proc_ / owner / "mounts")) {
      watch_ = std::move(*opened);
      break;
    }
  }
  struct statfs kind {};
  // Only a file on procfs signals mount changes through poll. With any other file, or none,
  // current() reads the rule again on every call.
  kernelTable_ = watch_ && ::fstatfs(watch_.get(), &kind) == 0 && kind.f_type == PROC_SUPER_MAGIC;
  rule_ = readProcMountRule(proc_, mountPoint_);
}

const ProcMountRule& ProcMountRuleWatch::current() {
  // A failed poll is taken as a change: reading again is always right.
  if (!kernelTable_ || platform::mountTableChanged(watch_.get(), 0).value_or(true))
    rule_ = readProcMountRule(proc_, mountPoint_);
  return rule_;
}

RuleFollowingTable::RuleFollowingTable(ProcessTable& table, ProcMountRuleWatch watch, Apply apply)
    : table_(table), watch_(std::move(watch)), apply_(std::move(apply)) {
  applied_ = watch_.current();
  apply_(applied_);
}

std::shared_lock<std::shared_mutex> RuleFollowingTable::follow() {
  {
    std::lock_guard lock(watchMutex_);
    const auto& now = watch_.current();
    if (now != applied_) {
      // Waits for the running calls to end. watchMutex_ is always taken before calls_, and later
      // callers queue on it meanwhile.
      std::unique_lock exclusive(calls_);
      applied_ = now;
      apply_(applied_);
    }
  }
  return std::shared_lock(calls_);
}

std::expected<std::vector<core::ProcessReading>, core::SamplingError> RuleFollowingTable::sample() {
  auto lock = follow();
  return table_.sample();
}

std::expected<std::vector<core::ProcessReading>, core::SamplingError> RuleFollowingTable::sampleFor(
    const ProcessViewer& viewer) {
  auto lock = follow();
  return table_.sampleFor(viewer);
}

std::expected<void, core::SamplingError> RuleFollowingTable::sampleInto(const ProcessViewer& viewer,
                                                                        std::vector<core::ProcessReading>& readings) {
  auto lock = follow();
  return table_.sampleInto(viewer, readings);
}

void RuleFollowingTable::proportionalFootprints(std::span<const std::int32_t> pids,
                                                std::vector<std::optional<std::uint64_t>>& bytes) {
  auto lock = follow();
  table_.proportionalFootprints(pids, bytes);
}

void RuleFollowingTable::proportionalFootprintsFor(const ProcessViewer& viewer, std::span<const std::int32_t> pids,
                                                   std::vector<std::optional<std::uint64_t>>& bytes) {
  auto lock = follow();
  table_.proportionalFootprintsFor(viewer, pids, bytes);
}

}  // namespace ombrelith::helper
