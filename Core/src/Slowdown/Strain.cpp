/*
 * Picks at most one reason for a slowdown warning, then steadies that answer over time. evaluate
 * applies the thresholds to a set of readings, while update carries the shown reason and one
 * waiting candidate from call to call, so its calls have to come in time order. describe turns a
 * reason into text.
 */
#include "Core/Slowdown/Strain.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Localized.h"

namespace ombrelith::core {

const std::string& describe(StrainReason reason) {
  // Built once, in the language current at first use; a static local is
  // initialized safely when two threads ask at once.
  static const std::array<std::string, 4> texts{
      // TRANSLATORS: Why the menu bar shows a warning. The argument is a percentage, e.g. 85%.
      localized("CPU has been above %@ for a minute", Formatters::percent(StrainDetector::cpuThreshold, 0)),
      localized("Memory pressure is high"),
      localized("The startup disk is almost full"),
      localized("This computer is running hot"),
  };
  // The enumerator's value is the index, so the texts must stay in the order of StrainReason.
  return texts[static_cast<std::size_t>(reason)];
}

std::optional<StrainReason> StrainDetector::evaluate(const std::vector<CPUReading>& cpuHistory, Date now,
                                                     MemoryPressure memoryPressure,
                                                     std::optional<double> bootVolumeFreeFraction,
                                                     ThermalPressure thermal) {
  const double t = referenceSeconds(now);
  bool any = false, allHigh = true;
  double oldest = -INFINITY;
  for (const auto& r : cpuHistory) {
    const double age = t - referenceSeconds(r.at);
    if (!(age <= cpuWindow)) continue;  // older readings (and undated ones) play no part
    any = true;
    oldest = std::max(oldest, age);
    // Negated so that a NaN load counts as not high.
    if (!(r.percent >= cpuThreshold)) allHigh = false;
  }
  // The oldest reading must reach back cpuCovered, or a single fresh peak would warn. The first
  // check that holds wins, so high CPU hides a full disk.
  if (any && allHigh && oldest >= cpuCovered) return StrainReason::cpu;
  if (memoryPressure != MemoryPressure::normal) return StrainReason::memory;
  if (bootVolumeFreeFraction && *bootVolumeFreeFraction < diskFreeThreshold) return StrainReason::disk;
  if (thermal == ThermalPressure::serious || thermal == ThermalPressure::critical) return StrainReason::thermal;
  return std::nullopt;
}

std::optional<StrainReason> StrainSmoother::update(std::optional<StrainReason> reason, Date now) {
  if (reason == shown_) {
    pending_.reset();
    return shown_;
  }
  // CPU skips the wait because evaluate reports it only after a sustained load.
  if (reason == StrainReason::cpu) {
    shown_ = reason;
    pending_.reset();
    return shown_;
  }
  const double wait = reason ? onset : release;
  if (pending_ && pending_->first == reason) {
    if (referenceSeconds(now) - referenceSeconds(pending_->second) >= wait) {
      shown_ = reason;
      pending_.reset();
    }
    return shown_;
  }
  // A changed candidate starts its wait afresh: memory at 0 s, then disk at 5 s, leaves disk
  // waiting from 5 s.
  pending_ = std::make_pair(reason, now);
  return shown_;
}

}  // namespace ombrelith::core
