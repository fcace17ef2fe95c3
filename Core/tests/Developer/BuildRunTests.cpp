/*
 * Checks the record of one finished build or test run: its identity, its key in the store, whether
 * its time counts, and its JSON form. It also checks the table that maps compiler process names to
 * tool families. Both the kind texts and the process names are matched exactly, so case and stray
 * spaces matter.
 */
#include <gtest/gtest.h>

#include "Core/Developer/BuildRun.h"
#include "Core/Developer/BuildTracker.h"
#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {
namespace build_run_tests {

// Each run lasts 10 seconds, and fields not set here keep their defaults.
BuildRun run(double unixStart, std::string project, BuildRun::Kind kind = BuildRun::Kind::build) {
  BuildRun r;
  r.kind = kind;
  r.start = ReferenceClock::fromUnixSeconds(unixStart);
  r.end = ReferenceClock::fromUnixSeconds(unixStart + 10);
  r.project = std::move(project);
  return r;
}

TEST(BuildRun, IdentityAndStoreKey) {
  // The id holds the start in Unix seconds, with .0 for whole numbers. The literal is split
  // because a hex escape takes in every hex digit after it, and the a of app is one.
  EXPECT_EQ(run(1, "app").id(),
            "1.0\x1f"
            "app");
  EXPECT_EQ(run(1.5, "app").id(),
            "1.5\x1f"
            "app");
  // A build and a test run of one project at one instant share the id but
  // are kept apart by the store.
  const auto build = run(1, "app");
  const auto test = run(1, "app", BuildRun::Kind::test);
  EXPECT_EQ(build.id(), test.id());
  // Here the kind comes first, which keeps a build and a test run with the same id from
  // overwriting each other.
  EXPECT_EQ(build.storeKey(),
            "build\x1f"
            "1.0\x1f"
            "app");
  EXPECT_EQ(test.storeKey(),
            "test\x1f"
            "1.0\x1f"
            "app");
  EXPECT_EQ(build.duration(), 10);
}

TEST(BuildRun, KindTextsAndTimedRuns) {
  EXPECT_EQ(fromString<BuildRun::Kind>("build"), BuildRun::Kind::build);
  EXPECT_EQ(fromString<BuildRun::Kind>("test"), BuildRun::Kind::test);
  // No trimming and no folding of case: anything but the two exact texts gives no kind.
  for (auto text : {"Build", "TEST", "builds", " test", ""}) EXPECT_EQ(fromString<BuildRun::Kind>(text), std::nullopt);

  struct Case {
    std::optional<TestOutcome> outcome;
    bool partial;
    bool timed;
  };
  // Runs that failed, were cancelled or are partial are not timed, as they may have stopped early
  // and would pull the usual duration down. An unknown or absent outcome does not rule a run out.
  for (const auto& c : std::vector<Case>{{std::nullopt, false, true},
                                         {TestOutcome::passed, false, true},
                                         {TestOutcome::unknown, false, true},
                                         {TestOutcome::failed, false, false},
                                         {TestOutcome::cancelled, false, false},
                                         {std::nullopt, true, false}}) {
    auto r = run(0, "p", BuildRun::Kind::test);
    r.outcome = c.outcome;
    r.isPartial = c.partial;
    EXPECT_EQ(r.isTimed(), c.timed);
  }
}

TEST(BuildRun, JsonRoundTrip) {
  // A quarter of a second is exact in binary, so the start can be compared for equality after the
  // trip through text.
  auto r = run(1'700'000'000.25, "app", BuildRun::Kind::test);
  r.tool = "cargo test";
  r.outcome = TestOutcome::cancelled;
  r.isPartial = true;
  const auto again = json::decodeText<BuildRun>(json::encodeText(r));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, r);
  EXPECT_FALSE(json::decodeText<BuildRun>(R"({"kind":"Build"})").has_value());
}

TEST(BuildTracker, ToolFamilies) {
  struct Case {
    std::string_view name;
    std::optional<std::string_view> family;
  };
  // Names are looked up whole, not by prefix: a capital letter or a trailing space loses the
  // family. A name that belongs to no compiler, such as node, gives none.
  for (const auto& c : std::vector<Case>{{"swift-frontend", "Swift"},
                                         {"xcodebuild", "Swift"},
                                         {"Swift-frontend", std::nullopt},
                                         {"swift-frontend ", std::nullopt},
                                         {"rustc", "Rust"},
                                         {"compile", "Go"},
                                         {"ld", "C and C++"},
                                         {"ld64", "C and C++"},
                                         {"cc1plus", "C and C++"},
                                         {"kotlinc", "Java and Kotlin"},
                                         {"zig", "Zig"},
                                         {"node", std::nullopt}})
    EXPECT_EQ(BuildTracker::family(c.name), c.family) << c.name;
}

}  // namespace build_run_tests
}  // namespace ombrelith::core
