#pragma once

// Footprints that count a page shared after fork once.
//
// A process's footprint as a pass reads it is its anonymous memory, resident
// and swapped out (RssAnon plus VmSwap). A page a forked child has not
// written to yet is still the parent's: both count it, so an app that forks
// many workers or sleepers would show its shared pages once per process. The
// kernel's proportional figure (Pss_Anon plus SwapPss of smaps_rollup)
// divides such a page among the processes sharing it, and summed over an
// app's processes counts it once: that sum is the app's memory.
//
// Reading it is costly (the kernel walks the process's page tables), so it is
// read only for the processes that can share anonymous pages with another
// process of their app: those in a fork group, a process whose parent is of
// the same app and runs the same program, and that parent (and so on up and
// down the tree). A process that executed a program of its own has a fresh
// address space and shares no anonymous page, so its proportional figure is
// its RssAnon plus VmSwap and is not read; nor that of an app's only
// process, which keeps the footprint as read. (A forked process whose parent
// has ended is reparented to a process running another program and counts
// as read, shared pages and all.)
//
// Each process instance's proportional figure is kept with the footprint and
// CPU time it was read beside, and read again when the process's group has
// gained or lost a process since (a sharer that comes or goes changes every
// sharer's share), when its footprint has changed and the read is at least
// `changedWait` old, and once `longestAge` has passed while any process of
// its group has run (a sharer that writes a shared page takes a copy of its
// own, and every sharer's share changes; sooner for some pids, so that the
// reads of many processes are spread over the passes). A group none of whose
// processes has run cannot have changed its pages; it is read again after
// `idleAge` all the same. In between, the kept figure moves by the
// footprint's change: memory a process allocates or frees is its own.
//
// The kernel's walk costs in proportion to the process's resident pages (tens
// of milliseconds for a gigabyte), so the reads are paid from an allowance of
// bytes that grows by `readRate` each second up to `readBurst`; a read costs
// the process's footprint plus `readOverhead`. The reads due are taken in
// order, processes never read first, then those whose group changed, then
// the longest unread, while the allowance lasts (the last one may overdraw
// it, so that no process is too large ever to be read); the others wait for
// a later pass and meanwhile show their kept figure, or the footprint as read
// when they have none.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Records/AppIdentity.h"
#include "Core/Records/ProcessReading.h"
#include "Core/Records/ProcessSource.h"

namespace ombrelith::grouping {

class SharedFootprints {
 public:
  using Instant = std::chrono::steady_clock::time_point;

  static constexpr core::Duration changedWait = std::chrono::seconds(5);
  static constexpr core::Duration longestAge = std::chrono::seconds(30);
  static constexpr core::Duration idleAge = std::chrono::minutes(10);
  static constexpr std::uint64_t readRate = std::uint64_t{128} << 20;  // bytes per second
  static constexpr std::uint64_t readBurst = std::uint64_t{1} << 30;
  static constexpr std::uint64_t readOverhead = std::uint64_t{512} << 10;

  // No group.
  static constexpr std::size_t none = static_cast<std::size_t>(-1);

  // The fork group of each reading, as the index of the group's top-most
  // process, or `none` for a process in no group. `apps` holds each
  // reading's app (null for none, the app then named "other:" and the
  // process's name, as the aggregation names it). Only complete readings
  // with a footprint take part.
  static void forkGroups(std::span<const core::ProcessReading> readings, std::span<const core::AppIdentity* const> apps,
                         std::vector<std::size_t>& groups);

  // Writes the proportional footprint over the footprint of every reading in
  // a fork group, reading from `source` those that are due (see above) at
  // `at`. A process whose figure cannot be read keeps its footprint and is
  // tried again when it is next due. Passes come at increasing `at`.
  void apply(std::span<core::ProcessReading> readings, std::span<const core::AppIdentity* const> apps,
             core::ProcessSource& source, Instant at);

 private:
  struct Key {
    std::int32_t pid = 0;
    core::Date start;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };
  struct Entry {
    Key group;                            // the group's top-most process
    std::uint64_t footprintAtRead = 0;    // the footprint read with the figure
    core::Duration cpuAtRead{};           // and the CPU time
    std::optional<std::uint64_t> figure;  // none: the read failed
    std::optional<Instant> readAt;        // none: not read yet
    bool regrouped = false;               // its group changed since the read
    std::uint64_t seenPass = 0;
  };

  std::unordered_map<Key, Entry, KeyHash> entries_;
  std::uint64_t pass_ = 0;
  // Bytes the reads may still cost; below zero after an overdraft.
  double allowance_ = static_cast<double>(readBurst);
  std::optional<Instant> lastApplied_;
  // Kept from pass to pass so that a pass allocates nothing.
  std::vector<std::size_t> groups_;
  std::vector<Entry*> members_;
  std::vector<std::size_t> due_;
  std::vector<std::int32_t> asked_;
  std::vector<std::optional<std::uint64_t>> answers_;
  std::unordered_set<Key, KeyHash> changed_;
  std::unordered_set<Key, KeyHash> active_;  // groups a process of which has run since its read
};

}  // namespace ombrelith::grouping
