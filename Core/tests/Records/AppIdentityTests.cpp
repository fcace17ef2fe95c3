/*
 * Checks the values AppIdentity hands out for the system, other users and unnamed programs, and
 * how an identity is compared, hashed and carried through JSON. The system's identity takes its
 * name from a setting outside the record, so one test changes that setting for a while and looks
 * at the effect. The JSON tests start from one complete identity and expect either an equal value
 * back or an error that names the damaged key.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Records/AppIdentity.h"
#include "Testing/SystemNameOverride.h"

namespace ombrelith::core {
namespace app_identity_tests {

using Kind = AppIdentity::Kind;

AppIdentity safari() { return {"com.apple.Safari", "Safari", "com.apple.Safari", "com.apple.Safari", Kind::app}; }

TEST(AppIdentity, FixedIdentities) {
  struct Case {
    AppIdentity identity;
    AppIdentity expected;
  };
  // The "Linux" expected here is the name used while no system name is set. An identity made by
  // other() takes its id from the name, so an empty name leaves just the prefix, "other:".
  const Case cases[] = {
      {AppIdentity::system(), {"system", "Linux", std::nullopt, "system", Kind::system}},
      {AppIdentity::otherUsers(), {"system:otherUsers", "Other users", std::nullopt, "otherUsers", Kind::system}},
      {AppIdentity::other("node"), {"other:node", "node", std::nullopt, "other", Kind::other}},
      {AppIdentity::other(""), {"other:", "", std::nullopt, "other", Kind::other}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.identity, c.expected) << c.expected.id;
  EXPECT_NE(AppIdentity::system().id, AppIdentity::otherUsers().id);
}

TEST(AppIdentity, TheSystemRowTakesTheSystemsName) {
  {
    // Lives only inside this block, because the system name is shared state and other tests in
    // this file count on the plain one.
    testing::SystemNameOverride debian("Debian GNU/Linux");
    EXPECT_EQ(AppIdentity::system(), (AppIdentity{"system", "Debian GNU/Linux", std::nullopt, "system", Kind::system}));
    setSystemName("");
    EXPECT_EQ(AppIdentity::system().name, "Linux") << "an empty name is no name";
  }
  EXPECT_EQ(AppIdentity::system().name, "Linux");
}

TEST(AppIdentity, KindTexts) {
  EXPECT_EQ(fromString<Kind>("terminal"), Kind::terminal);
  EXPECT_EQ(toString(Kind::other), "other");
  EXPECT_EQ(fromString<Kind>("App"), std::nullopt);
  EXPECT_EQ(fromString<Kind>(""), std::nullopt);
}

TEST(AppIdentity, EqualityAndHashCoverEveryField) {
  const std::hash<AppIdentity> hash;
  auto copy = safari();
  EXPECT_EQ(copy, safari());
  // Equal values must have equal hashes. Unequal ones may collide, so no hashes are compared for
  // them.
  EXPECT_EQ(hash(copy), hash(safari()));
  copy.name = "Safari (de)";  // same id, other name: a different value
  EXPECT_NE(copy, safari());
  auto noBundle = safari();
  noBundle.bundleID.reset();
  EXPECT_NE(noBundle, safari());
}

TEST(AppIdentity, JSONRoundTrip) {
  EXPECT_EQ(json::encodeText(safari()),
            R"({"id":"com.apple.Safari","name":"Safari","bundleID":"com.apple.Safari",)"
            R"("iconKey":"com.apple.Safari","kind":"app"})");
  // Without a bundleID the key is left out, not written as null.
  EXPECT_EQ(json::encodeText(AppIdentity::other("node")),
            R"({"id":"other:node","name":"node","iconKey":"other","kind":"other"})");
  for (const auto& identity : {safari(), AppIdentity::system(), AppIdentity::other("node")})
    EXPECT_EQ(json::decodeText<AppIdentity>(json::encodeText(identity)), identity) << identity.id;

  // Reading accepts more than writing produces: a null bundleID counts as absent, and the unknown
  // key is ignored.
  auto v = json::encode(safari());
  v["bundleID"] = nullptr;
  v["extra"] = 1;
  auto decoded = json::decode<AppIdentity>(v);
  ASSERT_TRUE(decoded) << decoded.error().describe();
  EXPECT_EQ(decoded->bundleID, std::nullopt);
}

TEST(AppIdentity, BadObjectsFailWhole) {
  struct Case {
    const char* what;
    std::function<void(json::Value&)> damage;
    // The key that decoding is expected to blame. Null is refused for kind although bundleID
    // accepts it.
    const char* path;
  };
  const Case cases[] = {
      {"missing id", [](json::Value& v) { v.erase("id"); }, "id"},
      {"name not a text", [](json::Value& v) { v["name"] = 5; }, "name"},
      {"bundleID not a text", [](json::Value& v) { v["bundleID"] = true; }, "bundleID"},
      {"missing iconKey", [](json::Value& v) { v.erase("iconKey"); }, "iconKey"},
      {"capitalised kind", [](json::Value& v) { v["kind"] = "App"; }, "kind"},
      {"null kind", [](json::Value& v) { v["kind"] = nullptr; }, "kind"},
  };
  for (const auto& c : cases) {
    auto v = json::encode(safari());
    c.damage(v);
    auto decoded = json::decode<AppIdentity>(v);
    // Stops the test if decoding succeeds, since the next check needs the error of a failed
    // result.
    ASSERT_FALSE(decoded) << c.what;
    EXPECT_EQ(decoded.error().path, c.path) << c.what;
  }
  EXPECT_FALSE(json::decodeText<AppIdentity>("[]"));
}

}  // namespace app_identity_tests
}  // namespace ombrelith::core
