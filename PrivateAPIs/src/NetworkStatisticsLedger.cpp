/*
 * Keeps byte counts per network flow and sums them per process. Flows are fed in through update;
 * close moves a flow's bytes into a record for its pid, so that a process's total survives its
 * connections, and totals adds open flows and closed records together. prune, run before totals by
 * the monitor, drops records of processes that have gone or whose pid was reused. There is no
 * locking here: callers must serialise access, as the monitor does with its mutex.
 */
#include "PrivateAPIs/NetworkStatisticsLedger.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <vector>
#include <unordered_set>

#include "Core/Foundation/Hashing.h"
#include "Platform/ProcessStart.h"

namespace ombrelith::privateapis {

namespace {

class LiveProbe final : public ProcessProbe {
 public:
  std::optional<std::int64_t> startSeconds(std::int32_t pid) const override {
    auto start = platform::processStartTime(pid);
    if (!start) return std::nullopt;
    return static_cast<std::int64_t>(std::floor(core::ReferenceClock::toUnixSeconds(*start)));
  }
  bool isGone(std::int32_t pid) const override {
    // For kill, zero and negative pids mean process groups, so they are never probed. Signal 0
    // only tests for existence, and a failure other than ESRCH, such as EPERM, means the process
    // is there.
    if (pid < 1) return false;
    return ::kill(pid, 0) != 0 && errno == ESRCH;
  }
};

}  // namespace

const ProcessProbe& ProcessProbe::live() {
  static const LiveProbe probe;
  return probe;
}

void NetworkStatisticsLedger::update(const Update& report, SourceID source) {
  // Fields absent from the report keep their earlier values, so counts and owner may arrive in
  // separate updates.
  Source entry = sources_.contains(source) ? sources_.at(source) : Source{};
  if (report.pid && *report.pid > 0) entry.pid = *report.pid;
  if (report.uniquePID) entry.uniquePID = *report.uniquePID;
  // Counts only grow: a lower one is a stale report.
  if (report.rx) entry.rx = std::max(entry.rx, *report.rx);
  if (report.tx) entry.tx = std::max(entry.tx, *report.tx);
  if (report.loopback) entry.loopback = *report.loopback;
  entry.described = entry.described || report.described;
  sources_[source] = entry;

  // A closed record of an earlier process that had the same pid goes.
  if (entry.pid >= 1 && entry.uniquePID != 0)
    if (auto it = closed_.find(entry.pid); it != closed_.end() && it->second.uniquePID != entry.uniquePID)
      closed_.erase(it);
}

void NetworkStatisticsLedger::close(SourceID source, core::Date at) {
  auto it = sources_.find(source);
  if (it == sources_.end()) return;
  const Source flow = it->second;
  sources_.erase(it);
  // Without a known pid there is nobody to charge, so such a flow's bytes are dropped.
  if (flow.pid < 1 || flow.loopback || (flow.rx == 0 && flow.tx == 0)) return;

  auto record = closed_.find(flow.pid);
  if (record != closed_.end() && record->second.uniquePID == flow.uniquePID) {
    record->second.rx += flow.rx;  // wraps modulo 2^64
    record->second.tx += flow.tx;
    record->second.closedAt = at;
  } else {
    // A record left by another process instance with this pid is replaced, not added to.
    closed_[flow.pid] = Closed{flow.uniquePID, flow.rx, flow.tx, at};
  }
}

bool NetworkStatisticsLedger::needsDescriptions() const {
  if (sources_.empty()) return true;
  for (const auto& [id, source] : sources_)
    if (!source.described) return true;
  return false;
}

void NetworkStatisticsLedger::prune(const ProcessProbe& probe) {
  if (closed_.empty()) return;
  std::unordered_set<std::int32_t> live;
  for (const auto& [id, source] : sources_) live.insert(source.pid);

  std::vector<std::int32_t> gone;
  for (auto& [pid, record] : closed_) {
    if (live.contains(pid)) continue;
    // The start is in whole seconds: with a record closed at 100.5, a start of 101 drops it and a
    // start of 100 keeps it.
    if (auto start = probe.startSeconds(pid)) {
      // A process with this pid that started after the record closed is another one.
      if (static_cast<double>(*start) > core::ReferenceClock::toUnixSeconds(record.closedAt)) gone.push_back(pid);
    } else if (probe.isGone(pid)) {
      // The first prune to find the process gone only marks the record, so its last bytes still
      // appear in the totals that follow; a later one removes it.
      if (record.goneAtPrune) gone.push_back(pid);
      record.goneAtPrune = true;
    }
  }
  // Erased after the loop, because erasing during it would invalidate its iterator.
  for (auto pid : gone) closed_.erase(pid);
}

ProcessByteTotals NetworkStatisticsLedger::totals() const {
  ProcessByteTotals totals;
  for (const auto& [id, source] : sources_) {
    if (source.pid <= 0 || source.loopback) continue;
    auto& pair = totals[source.pid];
    pair.rx += source.rx;
    pair.tx += source.tx;
  }
  for (const auto& [pid, record] : closed_) {
    auto& pair = totals[pid];
    pair.rx += record.rx;
    pair.tx += record.tx;
  }
  return totals;
}

}  // namespace ombrelith::privateapis
