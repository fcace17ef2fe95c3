/*
 * Checks that each presenting reason is read from its exact raw text, so that other letter case, a
 * shortened word or an empty text gives no value and never falls back to some default reason.
 */
#include <gtest/gtest.h>

#include "Core/Privacy/PresentingReason.h"

namespace ombrelith::core {
namespace presenting_reason_tests {

TEST(PresentingReason, RawTextsAreExact) {
  struct Case {
    std::string_view text;
    std::optional<PresentingReason> expected;
  };
  const Case cases[] = {
      {"call", PresentingReason::call},
      {"presenting", PresentingReason::presenting},
      {"mirroring", PresentingReason::mirroring},
      {"Call", std::nullopt},
      {"mirror", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(fromString<PresentingReason>(c.text), c.expected) << c.text;
  EXPECT_EQ(toString(PresentingReason::mirroring), "mirroring");
}

}  // namespace presenting_reason_tests
}  // namespace ombrelith::core
