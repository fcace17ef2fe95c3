/*
 * Checks how a charger's rating, the present draw and a held battery level become a verdict, and
 * how a verdict is put into an English sentence. The second test goes through the same verdict
 * step before it asks for the text, so its sentences depend on the margins pinned by the first.
 */
#include <gtest/gtest.h>

#include "Core/Devices/ChargerCheck.h"
#include "Testing/SystemNameOverride.h"

namespace ombrelith::core {
namespace charger_check_tests {

using CC = ChargerCheck;

TEST(ChargerCheck, Verdicts) {
  struct Case {
    const char* what;
    std::optional<double> charger, drawing, held;
    std::optional<CC::Verdict> expected;
  };
  // A rating above 0 is needed before anything else is looked at, and a shortfall is reported
  // ahead of a held level. KeepsUp takes the rating first and the draw second, while Short takes
  // the draw first, so the numbers swap places between the first two cases.
  const Case cases[] = {
      {"62 W on 60 W is within the margin", 60, 62, std::nullopt, CC::KeepsUp{60, 62}},
      {"62.1 W on 60 W is short", 60, 62.1, std::nullopt, CC::Short{62.1, 60}},
      {"short wins over a held level", 60, 70, 80, CC::Short{70, 60}},
      {"held below full", 96, 30, 80, CC::Holding{80, 96}},
      {"no draw, no held level", 96, std::nullopt, std::nullopt, CC::KeepsUp{96, std::nullopt}},
      {"rating 0", 0, 70, 80, std::nullopt},
      {"negative rating", -5, 70, 80, std::nullopt},
      {"no rating", std::nullopt, 70, 80, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(CC::verdict(c.charger, c.drawing, c.held), c.expected) << c.what;
}

TEST(ChargerCheck, Sentences) {
  struct Case {
    std::optional<double> charger, drawing, held;
    const char* expected;
  };
  // Watts are rounded for display only: 62.1 is judged as short and then shown as 62, while 4.25
  // keeps one decimal and shows as 4.3.
  const Case cases[] = {
      {60, 62.1, std::nullopt, "Drawing 62 W from a 60 W charger: the battery covers the rest"},
      {60, 62, std::nullopt, "This 60 W charger covers the 62 W this computer is drawing"},
      {96, 4.25, std::nullopt, "This 96 W charger covers the 4.3 W this computer is drawing"},
      {96, std::nullopt, std::nullopt, "On a 96 W charger"},
      {30, 12, 80,
       "On a 30 W charger but not charging at 80%: Debian GNU/Linux is holding the battery there, usually to "
       "protect it"},
  };
  // Must stay in scope for the whole loop, since the sentence about a held level contains the
  // system name.
  testing::SystemNameOverride debian("Debian GNU/Linux");
  for (const auto& c : cases) {
    const auto verdict = CC::verdict(c.charger, c.drawing, c.held);
    ASSERT_TRUE(verdict) << c.expected;
    EXPECT_EQ(CC::text(*verdict, "en_US"), c.expected);
  }
}

}  // namespace charger_check_tests
}  // namespace ombrelith::core
