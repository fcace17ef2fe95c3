#pragma once

// Stretches of recorded history in which the machine was slow: the processor
// nearly full, memory pressure high, or the machine throttling itself to stay
// cool. Found in per-bucket series of one resolution.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/HistorySeries.h"

namespace ombrelith::core {

struct SlowSpell {
  enum class Cause { cpu, memory, heat };

  Date start;                 // the start of the first bucket
  Date end;                   // the end of the last bucket
  std::vector<Cause> causes;  // each seen cause once, in declaration order
  double peakCPU = 0;         // the highest CPU average among the spell's buckets
  double peakMemoryPressure = 0;

  Date id() const { return start; }
  double duration() const { return referenceSeconds(end) - referenceSeconds(start); }

  friend bool operator==(const SlowSpell&, const SlowSpell&) = default;
};
OMBRELITH_RECORD(SlowSpell, start, end, causes, peakCPU, peakMemoryPressure);

struct SlowSpells {
  SlowSpells() = delete;

  static constexpr double cpuPercent = 80;
  static constexpr double memoryPressurePercent = 80;
  static constexpr double thermalRank = 1.5;
  static constexpr double minimumLength = 180;  // seconds

  // The spells in the three series (in any order), earliest first. A bucket
  // is slow when one of its averages reaches its threshold; a slow bucket
  // starting at most a quarter bucket after the spell before it joins it, and
  // spells shorter than minimumLength are dropped. Points whose time or
  // average is not a number count nowhere.
  static std::vector<SlowSpell> find(const std::vector<SeriesPoint>& cpu,
                                     const std::vector<SeriesPoint>& memoryPressure,
                                     const std::vector<SeriesPoint>& thermal, double bucket);

  // Spells found at minute and at quarter-hour resolution as one list, newest
  // first, at most `limit` of them (none for a limit below one). A quarter
  // spell that overlaps any minute spell is left out, since the minute spell
  // tells the same stretch more precisely; touching end to start is no
  // overlap. Spells that start together keep their joined order.
  static std::vector<SlowSpell> recent(const std::vector<SlowSpell>& minutes, const std::vector<SlowSpell>& quarters,
                                       std::int64_t limit);
};

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::SlowSpell::Cause> {
  using C = ombrelith::core::SlowSpell::Cause;
  static constexpr std::array<std::pair<C, std::string_view>, 3> values{
      {{C::cpu, "cpu"}, {C::memory, "memory"}, {C::heat, "heat"}}};
};
