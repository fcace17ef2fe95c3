/*
 * Checks the startup item and the values it is built from: equality and hashing, the answers
 * derived from state and flags, the keys that group items by owner, and the JSON form. Several
 * tests start from modelSampleItem and change or clear single fields, so an expectation depends on
 * the sample's values as well as on the lines in the test. The last test covers
 * StartupActions::showInFinder, with a callback in place of the real file manager.
 */
#include <gtest/gtest.h>

#include "Core/Foundation/JsonCoding.h"
#include "Startup/StartupItem.h"
#include "Testing/RecordChecks.h"

namespace ombrelith::startup {
namespace startup_model_tests {

namespace json = core::json;

// The tests rely on details here: id equals plistPath, and unusualLocation is the only flag. The
// calendar entry lists the minute before the hour, so it means 3:30.
StartupItem modelSampleItem() {
  StartupItem item;
  item.id = "/Users/a/Library/LaunchAgents/com.vendor.agent.plist";
  item.label = item.name = "com.vendor.agent";
  item.plistPath = item.id;
  item.executablePath = "/Applications/Vendor.app/Contents/MacOS/agent";
  item.arguments = {"-v"};
  item.schedule = StartupSchedule::calendar({CalendarInterval{30, 3, {}, {}, {}}}, true);
  LaunchdPlist plist;
  plist.label = "com.vendor.agent";
  plist.keepAlive = KeepAlive::conditions({"SuccessfulExit"});
  item.plist = plist;
  item.owner = {"Vendor", "com.vendor.app", "/Applications/Vendor.app", StartupOwner::Evidence::executablePath};
  item.loginItemsStatus = LoginItemsStatus::enabled;
  item.isRunning = true;
  item.flags = {{StartupFlag::Kind::unusualLocation, "reason"}};
  return item;
}

TEST(StartupModel, EveryFieldCountsInEqualityAndHash) {
  testing::expectEveryFieldCounts(modelSampleItem());
  testing::expectEveryFieldCounts(*modelSampleItem().plist);
  testing::expectEveryFieldCounts(modelSampleItem().owner);
}

TEST(StartupModel, DerivedFlagsAndStates) {
  StartupItem item = modelSampleItem();
  // With the state unknown, whether the item is running decides whether it counts as starting.
  item.state = StartupState::unknown;
  item.isRunning.reset();
  EXPECT_FALSE(item.startsWithMac());
  item.isRunning = true;
  EXPECT_TRUE(item.startsWithMac());
  // A known state outranks that: the item is still marked as running, but no longer counts.
  item.state = StartupState::disabledInPlist;
  EXPECT_FALSE(item.startsWithMac());

  item.location = StartupLocation::userLaunchAgents;
  EXPECT_TRUE(item.canDisable());
  // Without a file there is nothing to switch, even in the user's own folder, and the path to
  // reveal falls back to the id.
  item.plistPath.reset();
  EXPECT_FALSE(item.canDisable());
  EXPECT_FALSE(item.canEnable());
  EXPECT_EQ(item.revealPath(), item.id);
  EXPECT_TRUE(item.isUnusual());
  EXPECT_FALSE(item.isBroken());
}

TEST(StartupModel, OwnerGroupKeys) {
  using E = StartupOwner::Evidence;
  // The key is the bundle identifier if there is one, otherwise the app's path. A missing app has
  // neither, so its name goes into the key; without it, Old and Gone would fall into one group.
  EXPECT_EQ((StartupOwner{"A", "com.a", "/Applications/A.app", E::labelPrefix}.groupKey()), "com.a");
  EXPECT_EQ((StartupOwner{"A", {}, "/Applications/A.app", E::containingApp}.groupKey()), "/Applications/A.app");
  EXPECT_EQ((StartupOwner{"Old", {}, {}, E::missingApp}.groupKey()), "missing:Old");
  EXPECT_EQ((StartupOwner{"Gone", {}, {}, E::missingApp}.groupKey()), "missing:Gone");
  EXPECT_EQ(StartupOwner::unknown().groupKey(), "unknown");
  EXPECT_EQ(StartupOwner::unknown().name, "Unknown");
  EXPECT_FALSE(StartupOwner::unknown().isKnown());
}

TEST(StartupModel, ItemRoundTripsAndLeavesAbsentOptionalsOut) {
  const StartupItem full = modelSampleItem();
  EXPECT_EQ(json::decode<StartupItem>(json::encode(full)).value(), full);

  StartupItem bare = full;
  bare.plist.reset();
  bare.loginItemsStatus.reset();
  bare.isRunning.reset();
  const auto encoded = json::encode(bare);
  // An absent optional has to leave its key out altogether; a key holding null would fail here.
  EXPECT_FALSE(encoded.contains("plist"));
  EXPECT_FALSE(encoded.contains("loginItemsStatus"));
  EXPECT_FALSE(encoded.contains("isRunning"));
  EXPECT_EQ(json::decode<StartupItem>(encoded).value(), bare);
}

TEST(StartupModel, PayloadEnumerationsNeedExactlyOneKnownKey) {
  struct Case {
    const char* text;
    std::optional<StartupSchedule> expected;
  };
  // Only known keys are counted, so "later" beside onDemand does no harm, while two known keys or
  // none are refused. The interval needs both of its fields: seconds alone does not decode.
  const Case cases[] = {
      {R"({"atLoad":{},"onDemand":{}})", std::nullopt},
      {R"({})", std::nullopt},
      {R"({"interval":{"seconds":3600}})", std::nullopt},
      {R"({"interval":{"seconds":3600,"atLoad":true}})", StartupSchedule::interval(3600, true)},
      {R"({"onDemand":{},"later":{}})", StartupSchedule::onDemand()},
      {R"({"calendar":{"_0":[{}],"atLoad":false}})", StartupSchedule::calendar({CalendarInterval{}}, false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto decoded = json::decode<StartupSchedule>(json::Value::parse(c.text));
    if (c.expected) {
      EXPECT_EQ(decoded.value(), *c.expected);
    } else {
      ASSERT_FALSE(decoded.has_value());
      // The interval that fails has the right number of keys but lacks atLoad, so its reason is a
      // different one and is not compared.
      if (std::string_view(c.text).find("interval") == std::string_view::npos) {
        EXPECT_EQ(decoded.error().reason, "Invalid number of keys found, expected one.");
      }
    }
  }
  const auto conditions = json::decode<KeepAlive>(json::Value::parse(R"({"conditions":{"_0":[]}})"));
  // An empty list of conditions stays distinct from off in JSON, whereas the property list reader
  // turns an empty KeepAlive dictionary into off.
  EXPECT_EQ(conditions.value(), KeepAlive::conditions({}));
  EXPECT_NE(conditions.value(), KeepAlive::off());
  // The key _0 is how Swift's Codable names an unlabelled associated value.
  EXPECT_EQ(json::dump(json::encode(KeepAlive::conditions({"a"}))), R"({"conditions":{"_0":["a"]}})");
}

TEST(StartupModel, KindsReadOnlyTheirExactRawValues) {
  EXPECT_EQ(core::fromString<StartupKind>("agent"), StartupKind::agent);
  // Raw values are matched with their case, so the capital A is enough to refuse the text.
  EXPECT_EQ(core::fromString<StartupKind>("Agent"), std::nullopt);
  EXPECT_FALSE(json::decode<StartupKind>(json::Value("Agent")).has_value());
}

TEST(StartupModel, ShowInFinderFallsBackToTheHoldingFolder) {
  StartupItem item = modelSampleItem();
  // Neither the file nor its folder exists. The folder's path is still expected, opened without a
  // selection, as there is no file to select.
  item.plistPath = "/nonexistent-ombrelith/LaunchAgents/gone.plist";
  std::string opened;
  // Starts as true, so the check at the end proves that the callback really received false.
  bool selected = true;
  StartupActions::showInFinder(item, [&](const std::string& path, bool select) {
    opened = path;
    selected = select;
  });
  EXPECT_EQ(opened, "/nonexistent-ombrelith/LaunchAgents");
  EXPECT_FALSE(selected);
}

}  // namespace startup_model_tests
}  // namespace ombrelith::startup
