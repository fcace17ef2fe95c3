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

TEST(SlowSpells, ThresholdsAndRepeatedMoments) {
  // Just under each threshold flags nothing.
  EXPECT_TRUE(SlowSpells::find({at(0, 79.99), at(1, 79.99), at(2, 79.99)}, {at(0, 79.99), at(1, 79.99), at(2, 79.99)},
                               {at(0, 1.49), at(1, 1.49), at(2, 1.49)}, 60)
                  .empty());

  // Two processor points at one moment are one bucket with the larger
  // average, whichever comes first: two flagged minutes stay too short.
  EXPECT_TRUE(SlowSpells::find({at(0, 90), at(0, 90), at(1, 90), at(1, 90)}, {}, {}, 60).empty());
  const std::vector<SeriesPoint> orders[] = {{at(0, 97), at(0, 85), at(1, 85), at(2, 85)},
                                             {at(0, 85), at(0, 97), at(1, 85), at(2, 85)}};
  for (const auto& cpu : orders) {
    const auto spells = SlowSpells::find(cpu, {}, {}, 60);
    ASSERT_EQ(spells.size(), 1u);
    EXPECT_EQ(spells[0].duration(), 180);
    EXPECT_EQ(spells[0].peakCPU, 97);
  }
  // The same holds for a moment flagged for memory alone.
  const auto memory = SlowSpells::find({at(1, 40), at(1, 20)}, {at(0, 90), at(1, 90), at(2, 90)}, {}, 60);
  ASSERT_EQ(memory.size(), 1u);
  EXPECT_EQ(memory[0].peakCPU, 40);
}

SlowSpell spell(double fromMinute, double toMinute) {
  return {dateFromReference(fromMinute * 60), dateFromReference(toMinute * 60), {SlowSpell::Cause::cpu}, 90, 0};
}

TEST(SlowSpells, RecentPrefersMinuteSpellsAndListsNewestFirst) {
  const std::vector<SlowSpell> minutes{spell(60, 65), spell(200, 210)};
  // Ends as the first minute spell starts (kept); overlaps it by a second
  // (dropped); starts as the second one ends (kept); contains it (dropped);
  // far from both (kept).
  const std::vector<SlowSpell> quarters{spell(45, 60), spell(50, 60 + 1.0 / 60), spell(210, 225), spell(195, 225),
                                        spell(300, 315)};
  const std::vector<SlowSpell> all{spell(300, 315), spell(210, 225), spell(200, 210), spell(60, 65), spell(45, 60)};
  EXPECT_EQ(SlowSpells::recent(minutes, quarters, 10), all);
  EXPECT_EQ(SlowSpells::recent(minutes, quarters, 2), (std::vector<SlowSpell>{all[0], all[1]}));
  EXPECT_TRUE(SlowSpells::recent(minutes, quarters, 0).empty());
  EXPECT_TRUE(SlowSpells::recent(minutes, quarters, -1).empty());
  EXPECT_EQ(SlowSpells::recent({}, {spell(0, 15)}, 4), std::vector<SlowSpell>{spell(0, 15)});

  // Spells arrive in any order and still come out newest first.
  EXPECT_EQ(SlowSpells::recent({spell(0, 3), spell(20, 23)}, {spell(-30, -15), spell(30, 45)}, 4),
            (std::vector<SlowSpell>{spell(30, 45), spell(20, 23), spell(0, 3), spell(-30, -15)}));
}

}  // namespace slow_spell_tests
}  // namespace ombrelith::core
