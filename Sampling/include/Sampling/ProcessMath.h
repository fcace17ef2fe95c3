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

    static Counters of(const core::ProcessReading& reading);
    friend bool operator==(const Counters&, const Counters&) = default;
  };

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
  // machine did). Any other gets zero rates. Counters that went backwards give 0 for
  // that figure. `cpuPercent` is a share of the whole machine (cores below 1
  // count as 1), capped at 100. `energyMW` is absent for incomplete readings,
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
  // name).
  static void samplesInto(std::span<const Counters> previousByPID, std::span<const core::ProcessReading> current,
                          std::span<const core::AppIdentity* const> apps,
                          const std::unordered_map<std::int32_t, std::uint64_t>& previousGPU,
                          const std::unordered_map<std::int32_t, std::uint64_t>& currentGPU, core::Duration interval,
                          core::Date now, std::int64_t cores,
                          const std::optional<std::unordered_map<std::int32_t, double>>& gpuPercents,
                          const core::EnergyCoefficients& coefficients, std::vector<core::ProcessSample>& out);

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
