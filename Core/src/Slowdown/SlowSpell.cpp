/*
 * Turns readings of processor load, memory pressure and heat into spells: stretches of time in
 * which at least one of them reached its threshold. Buckets past a threshold are gathered by start
 * time, walked in time order and joined into one draft while they touch, and a finished draft is
 * kept only if it is long enough. A second step merges two lists of such spells, newest first, up
 * to a limit.
 */
#include "Core/Slowdown/SlowSpell.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>

namespace ombrelith::core {

namespace {

struct Moment {
  std::set<SlowSpell::Cause> causes;
  double cpu = 0;
  double memory = 0;
};

struct Draft {
  double start = 0;
  double end = 0;
  std::set<SlowSpell::Cause> causes;
  double cpu = 0;
  double memory = 0;
};

// The time becomes a map key below, and a NaN key would break the map's ordering.
bool usable(const SeriesPoint& p) { return std::isfinite(referenceSeconds(p.at)) && !std::isnan(p.average); }

// A start that is not a number sorts as the oldest, so the comparison stays a
// strict weak order.
double startKey(const SlowSpell& s) {
  const double t = referenceSeconds(s.start);
  return std::isnan(t) ? -std::numeric_limits<double>::infinity() : t;
}

}  // namespace

std::vector<SlowSpell> SlowSpells::find(const std::vector<SeriesPoint>& cpu,
                                        const std::vector<SeriesPoint>& memoryPressure,
                                        const std::vector<SeriesPoint>& thermal, double bucket) {
  // Buckets are told apart by their exact start, so marks of the three
  // series at one moment go together.
  std::map<double, Moment> moments;
  // The peaks take in every usable reading, not just those past a threshold, so a spell caused by
  // heat alone still reports its processor and memory figures.
  std::map<double, double> cpuPeaks;
  std::map<double, double> memoryPeaks;
  for (const auto& p : cpu) {
    if (!usable(p)) continue;
    const double t = referenceSeconds(p.at);
    auto [it, fresh] = cpuPeaks.emplace(t, p.average);
    if (!fresh) it->second = std::max(it->second, p.average);
    if (p.average >= cpuPercent) moments[t].causes.insert(SlowSpell::Cause::cpu);
  }
  for (const auto& p : memoryPressure) {
    if (!usable(p)) continue;
    const double t = referenceSeconds(p.at);
    auto [it, fresh] = memoryPeaks.emplace(t, p.average);
    if (!fresh) it->second = std::max(it->second, p.average);
    if (p.average >= memoryPressurePercent) moments[t].causes.insert(SlowSpell::Cause::memory);
  }
  for (const auto& p : thermal)
    if (usable(p) && p.average >= thermalRank) moments[referenceSeconds(p.at)].causes.insert(SlowSpell::Cause::heat);

  std::vector<SlowSpell> out;
  std::optional<Draft> draft;
  auto close = [&] {
    if (draft && draft->end - draft->start >= minimumLength)
      out.push_back(SlowSpell{dateFromReference(draft->start), dateFromReference(draft->end),
                              std::vector<SlowSpell::Cause>(draft->causes.begin(), draft->causes.end()), draft->cpu,
                              draft->memory});
    draft.reset();
  };
  for (auto& [t, m] : moments) {
    const auto c = cpuPeaks.find(t);
    const auto mem = memoryPeaks.find(t);
    const double cpuValue = c == cpuPeaks.end() ? 0 : c->second;
    const double memoryValue = mem == memoryPeaks.end() ? 0 : mem->second;
    // A quarter of a bucket is allowed as slack for uneven starts. With 60-second buckets, a draft
    // ending at 60 takes in a mark at 75, while one at 120 closes it and starts another.
    if (draft && t - draft->end <= bucket * 0.25) {
      draft->end = t + bucket;
      draft->causes.insert(m.causes.begin(), m.causes.end());
      draft->cpu = std::max(draft->cpu, cpuValue);
      draft->memory = std::max(draft->memory, memoryValue);
      continue;
    }
    close();
    draft = Draft{t, t + bucket, m.causes, cpuValue, memoryValue};
  }
  close();
  return out;
}

std::vector<SlowSpell> SlowSpells::recent(const std::vector<SlowSpell>& minutes, const std::vector<SlowSpell>& quarters,
                                          std::int64_t limit) {
  if (limit <= 0) return {};
  std::vector<SlowSpell> out = minutes;
  for (const auto& q : quarters) {
    // Both comparisons are strict, so a quarter that starts exactly where a minute spell ends is
    // kept. Where they do overlap, the minute spell wins.
    const bool overlaps = std::any_of(minutes.begin(), minutes.end(),
                                      [&](const SlowSpell& s) { return s.start < q.end && q.start < s.end; });
    if (!overlaps) out.push_back(q);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const SlowSpell& a, const SlowSpell& b) { return startKey(a) > startKey(b); });
  if (static_cast<std::uint64_t>(limit) < out.size()) out.resize(static_cast<std::size_t>(limit));
  return out;
}

}  // namespace ombrelith::core
