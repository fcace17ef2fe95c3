/*
 * Pins down the stored form of an Alert: its JSON text with the order of keys, the damage that
 * makes decoding fail, and the exact names and order of the rules. One sample record is the
 * starting point; tests encode it, change a single thing, and decode or compare again. A failure
 * here means that records already written might no longer be read the same way.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Records/Alert.h"
#include "Testing/RecordChecks.h"

namespace ombrelith::core {
namespace alert_tests {

// The quarter second is exact in binary, so the date is written as 725000000.25 and reads back
// equal.
Alert sample() {
  return Alert{*UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"),
               AlertRule::diskFilling,
               AppIdentity{"com.example.editor", "Editor", "com.example.editor", "editor", AppIdentity::Kind::app},
               dateFromReference(725000000.25),
               "Disk filling up",
               "Full in about 3 days."};
}

TEST(Alert, RoundTripsInFieldOrder) {
  auto a = sample();
  EXPECT_EQ(json::encodeText(a),
            R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","rule":"diskFilling",)"
            R"("app":{"id":"com.example.editor","name":"Editor","bundleID":"com.example.editor",)"
            R"("iconKey":"editor","kind":"app"},"firedAt":725000000.25,"title":"Disk filling up",)"
            R"("body":"Full in about 3 days."})");
  EXPECT_EQ(json::decodeText<Alert>(json::encodeText(a)), a);
  // The date follows the carrying encoder's form.
  json::Options iso{json::DateForm::iso8601};
  // Both calls below get the same options, because the default form takes a date as a number and
  // refuses text.
  a.firedAt = dateFromReference(0);
  EXPECT_EQ(json::decodeText<Alert>(json::encodeText(a, iso), iso), a);
}

TEST(Alert, BadRecordsFailWhole) {
  struct Damage {
    const char* what;
    std::function<void(json::Value&)> apply;
  };
  const Damage damages[] = {
      {"unknown rule", [](json::Value& v) { v["rule"] = "lowCPU"; }},
      {"rule with a capital", [](json::Value& v) { v["rule"] = "HighCPU"; }},
      {"rule with a trailing blank", [](json::Value& v) { v["rule"] = "highCPU "; }},
      {"identifier not a UUID", [](json::Value& v) { v["id"] = "E621E1F8"; }},
      {"date as text", [](json::Value& v) { v["firedAt"] = "725000000"; }},
      {"app without kind", [](json::Value& v) { v["app"].erase("kind"); }},
      {"title as a number", [](json::Value& v) { v["title"] = 1; }},
      {"null body", [](json::Value& v) { v["body"] = nullptr; }},
  };
  for (const auto& damage : damages) {
    // Encoded afresh for each damage, so one change alone accounts for the failure.
    auto v = json::encode(sample());
    damage.apply(v);
    EXPECT_FALSE(json::decode<Alert>(v)) << damage.what;
  }
  // None of the six keys may be left out.
  for (const char* key : {"id", "rule", "app", "firedAt", "title", "body"}) {
    auto v = json::encode(sample());
    v.erase(key);
    EXPECT_FALSE(json::decode<Alert>(v)) << key;
  }
}

TEST(Alert, IdentityIsPartOfEquality) {
  auto a = sample();
  auto b = sample();
  testing::expectEveryFieldCounts(a);
  // From here on b differs from a in the id alone.
  b.id = UUID::random();
  EXPECT_NE(a, b);
}

TEST(Alert, RulesAreNamedExactlyInTheirFixedOrder) {
  // Names and cases are matched by position, so a new rule needs its name here at the same place
  // as in the enum.
  constexpr std::string_view names[] = {
      "highCPU",          "growingMemory",      "heavyDisk",      "heavyNetwork",   "accessoryBatteryLow",
      "diskFilling",      "diskLow",            "appCrashing",    "notSleeping",    "overheating",
      "connectionLost",   "hotspotData",        "runawayProcess", "outOfTheOrdinary", "agentLongSession",
      "agentMemory",      "newStartupItem",     "dataBudget",     "vulnerableSoftware"};
  auto rules = allCases<AlertRule>();
  // Has to stop the test on a difference, since the loop below uses the number of rules to index
  // names.
  ASSERT_EQ(rules.size(), std::size(names));
  for (std::size_t i = 0; i < rules.size(); ++i) {
    EXPECT_EQ(toString(rules[i]), names[i]);
    EXPECT_EQ(fromString<AlertRule>(names[i]), rules[i]);
    // The added quotes turn the name into a JSON string.
    EXPECT_EQ(json::decodeText<AlertRule>("\"" + std::string(names[i]) + "\""), rules[i]);
  }
  EXPECT_EQ(fromString<AlertRule>("HighCPU"), std::nullopt);
  EXPECT_EQ(fromString<AlertRule>("highCPU "), std::nullopt);
}

}  // namespace alert_tests
}  // namespace ombrelith::core
