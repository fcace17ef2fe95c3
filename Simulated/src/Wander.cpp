/*
 * Builds a repeatable pseudo-random load curve from one seed: three slow sine waves around a base,
 * plus short spikes, clamped to 0 through 1. Each value depends only on the stored fields and the
 * tick, so ticks can be read in any order.
 */
#include "Simulated/Wander.h"

#include <algorithm>
#include <cmath>

namespace ombrelith::simulated {

double SeededGenerator::uniform(double lower, double upper) {
  constexpr std::uint64_t mantissa = (std::uint64_t{1} << 53) - 1;
  constexpr double scale = 1.0 / 9007199254740992.0;  // 2^-53
  for (;;) {
    // The low 53 bits give u in [0, 1), but rounding can still lift r to upper, hence the redraw.
    // Needs lower below upper.
    const double u = static_cast<double>(next() & mantissa) * scale;
    const double r = lower + (upper - lower) * u;
    if (r != upper) return r;
  }
}

Wander Wander::make(std::uint64_t seed, double base, double amplitude, double spikeChance) {
  SeededGenerator generator(seed);
  Wander wander;
  // Draw order matters: phases first, then the spike seed.
  for (double& phase : wander.phases) phase = generator.uniform(0, twoPi);
  wander.spikeSeed = generator.next();
  wander.base = base;
  wander.amplitude = amplitude;
  wander.spikeChance = spikeChance;
  return wander;
}

bool Wander::startsSpike(std::int64_t tick) const {
  if (tick < 0) return false;
  // Multiplied as unsigned so that the product wraps instead of overflowing.
  SeededGenerator generator(spikeSeed ^ (static_cast<std::uint64_t>(tick) * 0x2545F4914F6CDD1DULL));
  return generator.uniform(0, 1) < spikeChance;
}

double Wander::value(std::int64_t tick) const {
  const double t = static_cast<double>(tick);
  double v = base + amplitude * (0.5 * std::sin(t / 9 + phases[0]) + 0.3 * std::sin(t / 23 + phases[1]) +
                                 0.2 * std::sin(t / 61 + phases[2]));
  for (std::int64_t k = 0; k < static_cast<std::int64_t>(spikeWeights.size()); ++k) {
    // The lowest tick cannot underflow: k is at most 3.
    if (tick >= k && startsSpike(tick - k)) v += spikeWeights[static_cast<std::size_t>(k)];
  }
  // Written negated so that NaN also becomes 0.
  if (!(v >= 0)) v = 0;
  return std::min(v, 1.0);
}

}  // namespace ombrelith::simulated
