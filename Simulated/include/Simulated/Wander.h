#pragma once

// The only sources of variation in the demonstration data. Every simulated
// figure is a pure function of a seed and a tick, so a demonstration run looks
// the same on every machine and every time it is shown.

#include <array>
#include <cstdint>

namespace ombrelith::simulated {

// SplitMix64 over one 64-bit state: tiny, fast and with a published output
// sequence the tests can hold it to. Usable with the standard distributions.
struct SeededGenerator {
  using result_type = std::uint64_t;

  std::uint64_t state = 0;

  explicit constexpr SeededGenerator(std::uint64_t seed) : state(seed) {}

  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return ~result_type{0}; }

  constexpr std::uint64_t next() {
    state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  constexpr result_type operator()() { return next(); }

  // Uniform over lower ..< upper from 53 random bits. The range must be
  // non-empty and of finite width; a draw that rounds up to `upper` is drawn
  // again, so the answer is always below it.
  double uniform(double lower, double upper);
};

// A figure drifting over an integer tick as three sines around a base, with
// seeded spikes that decay over four ticks, clamped to 0 ... 1.
struct Wander {
  static constexpr double twoPi = 6.283185307179586;
  // What a spike started k ticks ago adds: 0.45 × 0.55^k.
  static constexpr std::array<double, 4> spikeWeights{0.45, 0.2475, 0.136125, 0.07486875};

  std::array<double, 3> phases{};  // each in [0, 2π)
  std::uint64_t spikeSeed = 0;
  double base = 0;         // the centre of the drift, a fraction of full scale
  double amplitude = 0;    // the half-width of the drift
  double spikeChance = 0;  // per tick; 0 disables spikes

  friend bool operator==(const Wander&, const Wander&) = default;

  // Three phases and the spike seed are the generator's first four draws.
  static Wander make(std::uint64_t seed, double base, double amplitude, double spikeChance);

  // Constant time and allocation-free; does not change the wander.
  double value(std::int64_t tick) const;

  // Whether the given tick starts a spike (a negative tick never does).
  bool startsSpike(std::int64_t tick) const;
};

}  // namespace ombrelith::simulated
