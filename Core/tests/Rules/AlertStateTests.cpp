/*
 * Checks the alert state's keys and the JSON form of its two maps. A key needs both its app ID and
 * its rule to match, and each map is written as one flat array that alternates key and value.
 * Decoding must give the state back, and may go without the level map but not without the firing
 * dates.
 */
#include <gtest/gtest.h>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Rules/AlertState.h"
#include "Testing/RecordChecks.h"

namespace ombrelith::core {
namespace alert_state_tests {

TEST(AlertState, KeysDifferByAppAndByRule) {
  const AlertKey a{"com.example.a", AlertRule::highCPU};
  EXPECT_NE(a, (AlertKey{"com.example.a", AlertRule::heavyDisk}));
  EXPECT_NE(a, (AlertKey{"com.example.b", AlertRule::highCPU}));
  EXPECT_EQ(a, (AlertKey{"com.example.a", AlertRule::highCPU}));
  testing::expectEveryFieldCounts(a);
}

TEST(AlertState, CodesMapsAsFlatArraysAndToleratesAMissingLevelMap) {
  AlertState state;
  const AlertKey memory{"com.example.a", AlertRule::growingMemory};
  const AlertKey disk{"system", AlertRule::diskLow};
  state.lastFired[memory] = dateFromReference(1000);
  state.lastFired[disk] = dateFromReference(2000.5);
  state.levelAtLastAlert[memory] = 3e9;

  const auto value = json::encode(state);
  ASSERT_TRUE(value["lastFired"].is_array());
  // Two entries take four elements, since each key object is followed by its date.
  EXPECT_EQ(value["lastFired"].size(), 4u);
  EXPECT_EQ(json::dump(value["levelAtLastAlert"]), R"([{"appID":"com.example.a","rule":"growingMemory"},3000000000])");
  EXPECT_EQ(json::decode<AlertState>(value), state);

  auto noLevels = json::decodeText<AlertState>(R"({"lastFired":[{"appID":"x","rule":"highCPU"},5]})");
  ASSERT_TRUE(noLevels);
  EXPECT_EQ(noLevels->lastFired.at(AlertKey{"x", AlertRule::highCPU}), dateFromReference(5));
  EXPECT_TRUE(noLevels->levelAtLastAlert.empty());
  EXPECT_TRUE(json::decodeText<AlertState>(R"({"lastFired":[],"levelAtLastAlert":null})"));

  EXPECT_FALSE(json::decodeText<AlertState>(R"({"levelAtLastAlert":[]})"));
  EXPECT_FALSE(json::decodeText<AlertState>(R"({"lastFired":[{"appID":"x","rule":"nope"},5]})"));
  // A key without the value after it makes the whole decoding fail, as an unknown rule does.
  EXPECT_FALSE(json::decodeText<AlertState>(R"({"lastFired":[{"appID":"x","rule":"highCPU"}]})"));
}

}  // namespace alert_state_tests
}  // namespace ombrelith::core
