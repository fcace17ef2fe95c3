#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Simulated/Wander.h"

namespace ombrelith::simulated {
namespace wander_tests {

TEST(SeededGenerator, FollowsThePublishedSplitMix64Sequence) {
  SeededGenerator zero(0);
  EXPECT_EQ(zero.next(), 0xE220A8397B1DCDAFULL);
  EXPECT_EQ(zero.next(), 0x6E789E6AA1B965F4ULL);
  EXPECT_EQ(SeededGenerator(1449).next(), 0xFD03B73BD66CEB9EULL);
}

TEST(SeededGenerator, UniformDrawsStayInsideTheHalfOpenRange) {
  SeededGenerator generator(7);
  for (int i = 0; i < 1000; ++i) {
    const double u = generator.uniform(0, Wander::twoPi);
    ASSERT_GE(u, 0);
    ASSERT_LT(u, Wander::twoPi);
  }
  // A range one step wide can only answer its lower end.
  const double lower = 1.0;
  const double upper = std::nextafter(lower, 2.0);
  EXPECT_EQ(generator.uniform(lower, upper), lower);
}

TEST(Wander, TheDemonstrationSeedGivesItsWorkedFigures) {
  const Wander wander = Wander::make(1449, 0.5, 0.4, 0.02);
  EXPECT_NEAR(wander.phases[0], 0.729587, 1e-6);
  EXPECT_NEAR(wander.phases[1], 4.555922, 1e-6);
  EXPECT_NEAR(wander.phases[2], 1.797430, 1e-6);
  EXPECT_EQ(wander.spikeSeed, 0x3EE5BC225A657ADFULL);
  const std::vector<double> expected{0.592733, 0.607436, 0.620506, 0.631773, 0.641090, 0.648339};
  for (std::size_t t = 0; t < expected.size(); ++t)
    EXPECT_NEAR(wander.value(static_cast<std::int64_t>(t)), expected[t], 5e-7) << "tick " << t;

  std::vector<std::int64_t> spikes;
  for (std::int64_t t = 0; t <= 236 && spikes.size() < 3; ++t)
    if (wander.startsSpike(t)) spikes.push_back(t);
  EXPECT_EQ(spikes, (std::vector<std::int64_t>{112, 128, 236}));
}

TEST(Wander, ASpikeDecaysOverFourTicksOnTopOfTheDrift) {
  const Wander spiky = Wander::make(1449, 0.5, 0.4, 0.02);
  Wander calm = spiky;
  calm.spikeChance = 0;
  // Tick 112 starts the first spike and nothing else is near it.
  EXPECT_NEAR(spiky.value(111), calm.value(111), 1e-12);
  for (std::int64_t k = 0; k < 4; ++k) {
    const double lifted = std::min(calm.value(112 + k) + Wander::spikeWeights[static_cast<std::size_t>(k)], 1.0);
    EXPECT_NEAR(spiky.value(112 + k), lifted, 1e-12) << "k " << k;
  }
  EXPECT_NEAR(spiky.value(116), calm.value(116), 1e-12);
}

TEST(Wander, ValuesArePureAndClamped) {
  const Wander wander = Wander::make(42, 0.5, 0.4, 0.3);
  const double later = wander.value(500);
  EXPECT_EQ(wander.value(3), wander.value(3));
  EXPECT_EQ(wander.value(500), later);

  // A drift far outside 0 ... 1 is cut, and a spike never lifts past 1.
  Wander high = Wander::make(1, 2.0, 0.1, 1.0);
  Wander low = Wander::make(1, -2.0, 0.1, 0.0);
  for (std::int64_t t : {std::int64_t{0}, std::int64_t{5}, std::int64_t{-3}}) {
    EXPECT_EQ(high.value(t), 1.0);
    EXPECT_EQ(low.value(t), 0.0);
  }
  // A negative tick consults no spike; the extremes of the tick range are safe.
  Wander always = Wander::make(9, 0.2, 0.0, 1.0);
  EXPECT_NEAR(always.value(-1), 0.2, 1e-12);
  EXPECT_NEAR(always.value(0), 0.65, 1e-12);  // tick 0 sees only its own spike
  EXPECT_NEAR(always.value(3), 1.0, 1e-12);   // four spikes add up, then the clamp
  EXPECT_GE(always.value(std::numeric_limits<std::int64_t>::min()), 0.0);
  EXPECT_LE(always.value(std::numeric_limits<std::int64_t>::max()), 1.0);
}

}  // namespace wander_tests
}  // namespace ombrelith::simulated
