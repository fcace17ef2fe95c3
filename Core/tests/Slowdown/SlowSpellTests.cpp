#include <gtest/gtest.h>

#include <limits>

#include "Core/Slowdown/SlowSpell.h"

namespace ombrelith::core {
namespace slow_spell_tests {

SeriesPoint at(double minute, double average) { return {dateFromReference(minute * 60), average, average}; }

TEST(SlowSpells, JoinsFlaggedBucketsAndDropsShortSpells) {
  using C = SlowSpell::Cause;
  // Minutes 0-2 flagged (heat first, then processor), 3 quiet, 4-5 flagged only.
  const auto spells = SlowSpells::find({at(1, 80), at(2, 95), at(3, 10), at(4, 90), at(5, 90)}, {at(0, 30)},
                                       {at(0, 1.5), at(3, 1.49)}, 60);
  ASSERT_EQ(spells.size(), 1u);
  EXPECT_EQ(spells[0], (SlowSpell{dateFromReference(0), dateFromReference(180), {C::cpu, C::heat}, 95, 30}));

  // A bucket 15 s after the spell's end still joins; 16 s after starts anew.
  EXPECT_EQ(SlowSpells::find({at(0, 90), at(1.25, 90), at(2.25, 90)}, {}, {}, 60).size(), 1u);
  EXPECT_TRUE(SlowSpells::find({at(0, 90), at(1, 90), at(2 + 16.0 / 60, 90)}, {}, {}, 60).empty());

  // One quarter-hour bucket is a spell; memory alone has no processor peak.
  const auto quarter = SlowSpells::find({}, {at(0, 80)}, {}, 900);
  ASSERT_EQ(quarter.size(), 1u);
  EXPECT_EQ(quarter[0].causes, std::vector<C>{C::memory});
  EXPECT_EQ(quarter[0].peakCPU, 0);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(SlowSpells::find({at(0, nan), {dateFromReference(nan), 99, 99}}, {}, {}, 900).empty());
  EXPECT_TRUE(SlowSpells::find({}, {}, {}, 60).empty());
}

}  // namespace slow_spell_tests
}  // namespace ombrelith::core
