/*
 * Fixes the JSON shapes and the equality rules of the termination records. A target is written as
 * an object whose single recognised key names its case and whose inner object holds that case's
 * values, so most checks compare literal text with a target in both directions. Malformed texts
 * must fail as a whole, never yielding a partly filled target or result. The last test covers
 * which differences make two targets, or two confirmations, unequal.
 */
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Records/Termination.h"
#include "Testing/RecordChecks.h"

namespace ombrelith::core {
namespace termination_tests {

TEST(Termination, TargetsRoundTripInTheirCaseShape) {
  struct Case {
    TerminationTarget target;
    const char* text;
  };
  const Case cases[] = {
      {TerminationTarget::app("com.example.editor", {501, 502}), R"({"app":{"_0":"com.example.editor","pids":[501,502]}})"},
      {TerminationTarget::app("x", {}), R"({"app":{"_0":"x","pids":[]}})"},
      {TerminationTarget::process(123), R"({"process":{"_0":123}})"},
      {TerminationTarget::processGroup(-77), R"({"processGroup":{"_0":-77}})"},
      {TerminationTarget::container("4f2a", "web"), R"({"container":{"id":"4f2a","name":"web"}})"},
  };
  // Encoding and decoding are each compared with the literal text, so a mistake made the same way
  // in both cannot cancel out as it could in a plain round trip.
  for (const auto& c : cases) {
    EXPECT_EQ(json::encodeText(c.target), c.text);
    auto decoded = json::decodeText<TerminationTarget>(c.text);
    ASSERT_TRUE(decoded) << c.text << ": " << decoded.error().describe();
    EXPECT_EQ(*decoded, c.target) << c.text;
  }
  // The records carry whatever ids they are given; the terminator decides what it refuses.
  EXPECT_EQ(json::decodeText<TerminationTarget>(R"({"process":{"_0":1}})"), TerminationTarget::process(1));
  // Keys that name no case are ignored.
  EXPECT_EQ(json::decodeText<TerminationTarget>(R"({"note":5,"process":{"_0":9}})"), TerminationTarget::process(9));
}

TEST(Termination, TargetsWithoutExactlyOneCaseFailWhole) {
  // The count covers recognised case names only. The first text has two, the other two have none,
  // since "other" names no case, and either count gives the same error.
  for (const char* text : {R"({"process": {"_0": 1}, "app": {"_0": "x", "pids": []}})", R"({})", R"({"other":{}})"}) {
    auto decoded = json::decodeText<TerminationTarget>(text);
    ASSERT_FALSE(decoded) << text;
    EXPECT_EQ(decoded.error().describe(), "Invalid number of keys found, expected one.") << text;
  }
  // These texts break the shape or the types inside a target. The value 2147483648 is one past the
  // largest signed 32-bit number and must be refused, not wrapped round to -2147483648. One bad
  // pid in a list fails the whole target instead of being dropped.
  for (const char* text : {
           R"({"process":{}})",                        // inner key missing
           R"({"process":{"_0":"123"}})",              // pid as text
           R"({"process":{"_0":2147483648}})",         // beyond 32 bits
           R"({"process":123})",                       // values not an object
           R"({"processGroup":{"pid":5}})",            // wrong inner key
           R"({"app":{"_0":"x"}})",                    // pids missing
           R"({"app":{"pids":[1]}})",                  // id missing
           R"({"app":{"_0":"x","pids":[1,"2"]}})",     // a pid as text
           R"({"container":{"id":"4f2a"}})",           // name missing
           R"({"Process":{"_0":1}})",                  // case names are exact
           R"(["process",1])",
       })
    EXPECT_FALSE(json::decodeText<TerminationTarget>(text)) << text;
}

TEST(Termination, ModesAndResults) {
  EXPECT_EQ(json::encodeText(TerminationMode::forceQuit), R"("forceQuit")");
  EXPECT_EQ(fromString<TerminationMode>("quit"), TerminationMode::quit);
  // Mode names are matched whole, so a capital, a shortened name, a trailing space and an empty
  // text all give no value.
  for (const char* bad : {"Quit", "force", "forceQuit ", ""})
    EXPECT_EQ(fromString<TerminationMode>(bad), std::nullopt) << bad;
  EXPECT_FALSE(json::decodeText<TerminationMode>(R"("kill")"));

  TerminationResult result{{501, 502}, {503}};
  EXPECT_EQ(json::encodeText(result), R"({"terminated":[501,502],"survivors":[503]})");
  EXPECT_EQ(json::decodeText<TerminationResult>(json::encodeText(result)), result);
  // Both lists are required even when empty. A null or an object does not stand for an empty list,
  // and 1.5 is not rounded to a pid.
  for (const char* text : {R"({"terminated":[1]})", R"({"survivors":[]})", R"({"terminated":[1.5],"survivors":[]})",
                           R"({"terminated":null,"survivors":[]})", R"({"terminated":[],"survivors":{}})"})
    EXPECT_FALSE(json::decodeText<TerminationResult>(text)) << text;
}

TEST(Termination, EqualityAndHashFollowCaseThenValues) {
  // The same number as a process and as a process group are different targets.
  EXPECT_NE(TerminationTarget::process(42), TerminationTarget::processGroup(42));
  // The order of the pids counts, so two lists with the same members are still different targets.
  EXPECT_NE(TerminationTarget::app("x", {1, 2}), TerminationTarget::app("x", {2, 1}));
  testing::expectEveryFieldCounts(TerminationTarget::app("x", {1, 2}));

  ConfirmedTermination first{TerminationTarget::process(7), TerminationMode::quit, dateFromReference(100)};
  auto later = first;
  // Only the time moves, by one second, so the same target and mode confirmed at another moment is
  // a different confirmation.
  later.confirmedAt = dateFromReference(101);
  EXPECT_NE(first, later);
  auto same = first;
  EXPECT_EQ(first, same);
  testing::expectEveryFieldCounts(first);
}

}  // namespace termination_tests
}  // namespace ombrelith::core
