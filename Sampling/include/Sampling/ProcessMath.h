#pragma once

// Turns two passes of cumulative process counters into per-process rates
// over the time between them. Pure functions: no state, no system calls.

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "Core/Devices/EnergyCoefficients.h"
#include "Core/Foundation/Date.h"
#include "Core/Records/AppIdentity.h"
#include "Core/Records/ProcessReading.h"
#include "Core/Records/Snapshot.h"

namespace ombrelith::sampling {

struct ProcessMath {
  // What the next pass's rates are measured against: a reading's counters
  // alone, without its texts, so that a pass's list of them stays small.
  struct Counters {
    std::int32_t pid = 0;
    bool isComplete = false;
    core::Date startTime{};
    core::Duration cpuTime{};
    std::uint64_t diskReadBytes = 0;
    std::uint64_t diskWriteBytes = 0;
    std::uint64_t energyNJ = 0;
    std::uint64_t wakeups = 0;
    // For the pass at which it or its children end (see reap).
    std::int32_t parentPID = 0;
    core::Duration childCPUTime{};
    // What its pass charged it, per second (`of` leaves them 0; the caller
    // fills them from the pass's sample).
    double cpuPercent = 0;
    double diskReadBPS = 0;
    double diskWriteBPS = 0;
    // Its app, owned by the caller and kept until the next pass; null when
    // unknown (what it is owed then goes to the app of whoever reaps it).
    const core::AppIdentity* app = nullptr;

    static Counters of(const core::ProcessReading& reading);
    friend bool operator==(const Counters&, const Counters&) = default;
  };

  // One process instance: a pid handed out again is another process.
  struct Instance {
    std::int32_t pid = 0;
    core::Date startTime{};
    friend bool operator==(const Instance&, const Instance&) = default;
  };

  // A process that ended and whose totals, as last seen, the counters of
  // the process that reaped it have not yet been found to hold. Linux
  // adds a reaped child's whole CPU (its own and that of the children it
  // reaped) to its reaper's children's time, and its whole storage bytes
  // to its reaper's own disk counters, at the moment it is reaped: usually
  // within the pass it ended in, later for a child its parent is slow to
  // reap. Kept from pass to pass by the caller.
  struct Owed {
    // Who may reap it: its parent, or, when its parent ended too (so that
    // it was handed to a subreaper or init), its parent's ancestors still
    // running, nearest first.
    std::vector<Instance> reapers;
    bool orphaned = false;  // its parent ended too
    std::optional<core::AppIdentity> app;
    // False when its counters were never read (another user's process):
    // nothing of it was charged, and its totals are unknown.
    bool counted = true;
    std::uint64_t cpuNs = 0;  // its CPU time and its reaped children's
    std::uint64_t readBytes = 0;
    std::uint64_t writeBytes = 0;
    // Its last rates: how the share of children ending together is split.
    double cpuPercent = 0;
    double diskReadBPS = 0;
    double diskWriteBPS = 0;
    int passes = 0;  // passes it has waited for its reaper
    // Its CPU was found held (its bytes can only be found held at that
    // pass or a later one: the children's time moves only when a child is
    // reaped, the disk counters also when the reaper works itself).
    bool cpuHeld = false;
  };

  // What one pass finds its processes took in from the children they reaped.
  struct Reaping {
    struct Bytes {
      std::uint64_t read = 0;
      std::uint64_t written = 0;
      friend bool operator==(const Bytes&, const Bytes&) = default;
    };
    // Per current reading, the part of its disk counters' growth over the
    // interval that is not its own; empty when no reading has any.
    std::vector<Bytes> reaped;
    // CPU time and bytes that no sample of the pass shows: the last
    // interval of the children that ended (to the child's app), and the
    // whole of the children that started and ended between two passes (to
    // the reaper's app, `app` absent). `reaper` indexes the current readings.
    struct Charge {
      std::optional<core::AppIdentity> app;
      std::size_t reaper = 0;
      std::uint64_t cpuNs = 0;
      std::uint64_t readBytes = 0;
      std::uint64_t writeBytes = 0;
      friend bool operator==(const Charge&, const Charge&) = default;
    };
    std::vector<Charge> charges;
  };

  // Finds what the processes of `current` took in from the children they
  // reaped since `previousByPID` (in increasing pid order), so that a parent
  // is charged its own use alone and each child the part of its life the
  // passes did not see.
  //
  // A process of the previous pass that is no longer there is owed to its
  // reaper. A reaper (the same instance, read completely in both passes)
  // is found to hold an owed child's CPU once its children's time grew by
  // at least the child's last-seen CPU (its own and its children's), and
  // then its bytes once its disk counters grew by at least the child's
  // last-seen bytes: reaping adds the child's final figures, which are never
  // below them. The child's
  // last-seen totals were charged already, to the child, and are taken out
  // of the reaper's growth. What the children's time grew by beyond that is
  // the CPU no pass saw: the last interval of the children found held (to
  // them, shared by their last CPU rates) or, when none was, short-lived
  // children no pass met (to the reaper's app). The disk bytes left are the
  // reaper's own and the children's last interval, which the counters do
  // not tell apart: the reaper keeps at most what its own last rate would
  // have done over the interval, the rest goes to the children found held,
  // shared by their last rates. Without a child found held, every byte
  // stays with the reaper (short-lived children's bytes with it). A child
  // whose counters were never read leaves its reaper's jump unexplained:
  // the reaper keeps at most its own rate's bytes and no CPU is charged.
  //
  // An owed child not yet found held waits for later passes (its parent has
  // not reaped it yet, or was not read again yet), at most a dozen, and is
  // forgotten once no reaper of it is left running and read. Nothing is
  // charged that no reaper's growth shows, and no reaper's growth is
  // charged twice.
  static void reap(std::span<const Counters> previousByPID, std::span<const core::ProcessReading> current,
                   core::Duration interval, std::vector<Owed>& owed, Reaping& out);

  // One sample per element of `current`, in its order.
  //
  // A reading is matched to `previous` by pid only when the start time and
  // the completeness agree; a reused pid, or a process read completely in one
  // pass and incompletely in the other, counts as unmatched. A matched
  // process's counters are spread over the interval, and so are those of an
  // unmatched one that started within the interval: all it did, it did
  // inside the interval, and its share of the interval is what adds up
  // against the machine's own figure over the same interval (spread over
  // its shorter life, short-lived processes would sum to more than the
  // machine did). A process is taken to have started within the interval
  // when its start date is less than the interval and 1.1 s before `now`:
  // start dates rest on a boot time the kernel gives in whole seconds, cut,
  // so they may read up to a second (and a clock tick) early. Any other gets
  // zero rates. Counters that went backwards give 0 for that figure.
  // `cpuPercent` is a share of the whole machine (cores below 1 count as 1),
  // capped at 100. `energyMW` is absent for incomplete readings,
  // `energyImpact` unless the reading is complete and has a span. The GPU
  // percent comes from `gpuPercents` when given (0 for a process not in it),
  // else from the two GPU maps when `currentGPU` is not empty, else absent.
  // A process missing from `apps` belongs to AppIdentity::other of its name.
  static std::vector<core::ProcessSample> samples(
      const std::unordered_map<std::int32_t, core::ProcessReading>& previous,
      const std::vector<core::ProcessReading>& current, const std::unordered_map<std::int32_t, core::AppIdentity>& apps,
      const std::unordered_map<std::int32_t, std::uint64_t>& previousGPU,
      const std::unordered_map<std::int32_t, std::uint64_t>& currentGPU, core::Duration interval, core::Date now,
      std::int64_t cores, const std::optional<std::unordered_map<std::int32_t, double>>& gpuPercents,
      const core::EnergyCoefficients& coefficients);

  // The same samples written over `out`, whose elements are reused in order
  // so that their texts keep their storage from one pass to the next. The
  // previous counters come as a list in increasing pid order, one per pid,
  // which a pass in pid order walks alongside its own; `apps` holds each
  // current reading's app, in its order (null: AppIdentity::other of its
  // name). `reaped`, when not empty, holds for each current reading the
  // bytes of its disk counters' growth that are not its own (see reap).
  static void samplesInto(std::span<const Counters> previousByPID, std::span<const core::ProcessReading> current,
                          std::span<const core::AppIdentity* const> apps,
                          const std::unordered_map<std::int32_t, std::uint64_t>& previousGPU,
                          const std::unordered_map<std::int32_t, std::uint64_t>& currentGPU, core::Duration interval,
                          core::Date now, std::int64_t cores,
                          const std::optional<std::unordered_map<std::int32_t, double>>& gpuPercents,
                          const core::EnergyCoefficients& coefficients, std::vector<core::ProcessSample>& out,
                          std::span<const Reaping::Bytes> reaped = {});

  // A percent for every process in `current` (cumulative GPU nanoseconds):
  // its growth since `previous` over the interval, capped at 100; 0 unless
  // the interval is positive, the time did not go backwards and both passes
  // carry the same start date for the process.
  static std::unordered_map<std::int32_t, double> gpuPercents(
      const std::unordered_map<std::int32_t, std::uint64_t>& previous,
      const std::unordered_map<std::int32_t, std::uint64_t>& current,
      const std::unordered_map<std::int32_t, core::Date>& previousStarts,
      const std::unordered_map<std::int32_t, core::Date>& currentStarts, core::Duration interval);
};

}  // namespace ombrelith::sampling
