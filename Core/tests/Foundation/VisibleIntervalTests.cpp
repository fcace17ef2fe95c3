/*
 * Writes raw JSON under the interval's key in a temporary preferences file and reads it back
 * through both accessors, which must agree.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Preferences.h"
#include "Core/Foundation/VisibleInterval.h"
#include "Testing/TestFolder.h"

namespace ombrelith::core {
namespace visible_interval_tests {

TEST(VisibleInterval, StoredValuesReadAsWholeSecondsKeptToOneThroughFive) {
  testing::TestFolder folder;
  Preferences prefs(folder / "preferences.json");
  struct Case {
    std::optional<std::string> stored;  // the JSON stored under the key; none for absent
    std::int64_t seconds;
  };
  // Wrong types, fractions and missing values give 1, and numbers out of range move to the nearer
  // end, so 9 gives 5 and -2 gives 1. A number written 3.0 still counts as whole, but 2.5 is not
  // rounded.
  for (const auto& c : std::vector<Case>{{std::nullopt, 1},
                                         {R"("abc")", 1},
                                         {R"("3")", 1},
                                         {"true", 1},
                                         {"0", 1},
                                         {"1", 1},
                                         {"3", 3},
                                         {"5", 5},
                                         {"9", 5},
                                         {"-2", 1},
                                         {"2.5", 1},
                                         {"3.0", 3},
                                         {"1e300", 5},
                                         {"18446744073709551615", 5},
                                         {"-9223372036854775808", 1}}) {
    const auto label = c.stored.value_or("absent");
    // All cases share one preferences object, so the absent case has to remove the key, and
    // removing a key that was not there must also succeed.
    ASSERT_TRUE(c.stored ? prefs.setJSON(VisibleInterval::key, *c.stored) : prefs.remove(VisibleInterval::key))
        << label;
    EXPECT_EQ(VisibleInterval::seconds(prefs), c.seconds) << label;
    EXPECT_EQ(VisibleInterval::read(prefs), std::chrono::seconds(c.seconds)) << label;
  }
}

}  // namespace visible_interval_tests
}  // namespace ombrelith::core
