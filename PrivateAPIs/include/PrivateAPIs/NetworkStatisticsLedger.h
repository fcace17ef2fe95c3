#pragma once

// The bookkeeping behind per-process network byte counts. Every report about
// a flow (one TCP connection) goes in; out comes one figure per process: the
// bytes it received and sent since it started. Bytes of flows that ended stay
// with their process instance, and a pid that the kernel hands to a new
// process does not inherit them.

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::privateapis {

// Bytes received (rx) and sent (tx).
struct ByteCounts {
  std::uint64_t rx = 0;
  std::uint64_t tx = 0;
  friend bool operator==(const ByteCounts&, const ByteCounts&) = default;
};

// Cumulative bytes per process id.
using ProcessByteTotals = std::unordered_map<std::int32_t, ByteCounts>;

// What the ledger asks of the system when it prunes.
class ProcessProbe {
 public:
  virtual ~ProcessProbe() = default;
  // The start of the process that now has this pid, in whole seconds since
  // 1970; absent when it cannot be read.
  virtual std::optional<std::int64_t> startSeconds(std::int32_t pid) const = 0;
  // True only when the system says no process has this pid (kill(pid, 0)
  // failing with ESRCH); a refusal or any doubt answers false.
  virtual bool isGone(std::int32_t pid) const = 0;

  // /proc and kill(pid, 0).
  static const ProcessProbe& live();
};

class NetworkStatisticsLedger {
 public:
  // The flow's key, stable for its life (the kernel's socket cookie).
  using SourceID = std::uint64_t;

  struct Source {
    std::int32_t pid = 0;         // 0 until a report names a pid of 1 or more
    std::uint64_t uniquePID = 0;  // the owning process instance; 0 until known
    std::uint64_t rx = 0;         // highest count seen
    std::uint64_t tx = 0;
    bool loopback = false;
    bool described = false;  // the flow's owner has been looked up
    friend bool operator==(const Source&, const Source&) = default;
  };

  struct Closed {
    std::uint64_t uniquePID = 0;
    std::uint64_t rx = 0;
    std::uint64_t tx = 0;
    core::Date closedAt;  // when the last of the flows went away
    // A prune found the process gone: the record is dropped at the next
    // one, so that the totals between the two still give its final bytes.
    bool goneAtPrune = false;
    friend bool operator==(const Closed&, const Closed&) = default;
  };

  // One report about a flow; each value absent when the report lacked it.
  struct Update {
    std::optional<std::int32_t> pid;
    std::optional<std::uint64_t> uniquePID;
    std::optional<std::uint64_t> rx;
    std::optional<std::uint64_t> tx;
    std::optional<bool> loopback;
    bool described = false;  // a description rather than a counts report
    friend bool operator==(const Update&, const Update&) = default;
  };

  void update(const Update& update, SourceID source);
  void close(SourceID source, core::Date at);
  // True while there is no flow at all or some flow has no description yet.
  bool needsDescriptions() const;
  // Drops the closed records whose pid now names a later process, and
  // those whose process was already gone at the previous prune: a process
  // that ended still counts until then, so that its last bytes are read.
  void prune(const ProcessProbe& probe = ProcessProbe::live());
  ProcessByteTotals totals() const;

  const std::unordered_map<SourceID, Source>& sources() const { return sources_; }
  const std::unordered_map<std::int32_t, Closed>& closed() const { return closed_; }

 private:
  std::unordered_map<SourceID, Source> sources_;
  std::unordered_map<std::int32_t, Closed> closed_;
};
OMBRELITH_RECORD(NetworkStatisticsLedger::Source, pid, uniquePID, rx, tx, loopback, described);
OMBRELITH_RECORD(NetworkStatisticsLedger::Closed, uniquePID, rx, tx, closedAt, goneAtPrune);

}  // namespace ombrelith::privateapis
