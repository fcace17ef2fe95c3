#include <gtest/gtest.h>

#include "Core/Foundation/TextCompare.h"

namespace ombrelith::core {
namespace text_compare_tests {

TEST(TextCompare, CodePointOrderAfterCanonicalComposition) {
  EXPECT_EQ(canonicalCompare("e\xCC\x81", "\xC3\xA9"), 0);  // e + combining acute == é
  EXPECT_LT(canonicalCompare("B", "a"), 0);                 // case-sensitive, upper before lower
  EXPECT_LT(canonicalCompare("z", "\xC3\xA9"), 0);          // é is after z whatever the locale
  EXPECT_LT(canonicalCompare("App 10", "App 2"), 0);        // no numeric order here
  EXPECT_EQ(canonicalText("bad\xff"), "bad\xff");
}

TEST(TextCompare, IdentityDatesAreShortestWithAFraction) {
  EXPECT_EQ(identityDateText(ReferenceClock::fromUnixSeconds(1797450855)), "1797450855.0");
  EXPECT_EQ(identityDateText(ReferenceClock::fromUnixSeconds(1797450855.25)), "1797450855.25");
  EXPECT_EQ(identityDateText(dateFromReference(0)), "978307200.0");
}

}  // namespace text_compare_tests
}  // namespace ombrelith::core
