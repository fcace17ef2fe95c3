/*
 * Checks how an unlock log is counted by method, and what makes unlock events and readings equal.
 * The counting cases build their logs with a helper, while the equality test sets up records that
 * differ in one field at a time. It also covers the wrapper that holds either a reading or the
 * fact that none could be made.
 */
#include <gtest/gtest.h>

#include "Core/Privacy/Unlocks.h"
#include "Testing/RecordChecks.h"

namespace ombrelith::core {
namespace unlocks_tests {

using M = UnlockMethod;
using Count = UnlockLogReading::MethodCount;

// Events lie one minute apart in the order given. A method may be listed more than once, as the
// interleaved case does.
UnlockLogReading reading(std::initializer_list<std::pair<M, int>> counts) {
  UnlockLogReading r;
  double t = 800000000;
  for (auto [method, n] : counts)
    for (int i = 0; i < n; ++i) r.unlocks.push_back({dateFromReference(t += 60), method});
  return r;
}

TEST(Unlocks, CountsByMethodLargestFirstInDeclarationOrderOnTies) {
  struct Case {
    const char* what;
    UnlockLogReading reading;
    std::vector<Count> expected;
  };
  // Methods without unlocks are left out. In the last case password's 1 + 1 ties with touchID's 2,
  // and declaration order puts touchID first.
  const Case cases[] = {
      {"none", reading({}), {}},
      {"tie keeps declaration order", reading({{M::password, 3}, {M::touchID, 3}}), {{M::touchID, 3}, {M::password, 3}}},
      {"larger first", reading({{M::appleWatch, 1}, {M::unknown, 5}}), {{M::unknown, 5}, {M::appleWatch, 1}}},
      {"interleaved", reading({{M::password, 1}, {M::touchID, 2}, {M::password, 1}}),
       {{M::touchID, 2}, {M::password, 2}}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.reading.byMethod(), c.expected) << c.what;
}

TEST(Unlocks, EqualityAndIdentity) {
  const Date t = dateFromReference(800000000);
  UnlockEvent byTouch{t, M::touchID};
  UnlockEvent byPassword{t, M::password};
  EXPECT_EQ(byTouch.at, byPassword.at);  // the same identity in lists
  EXPECT_NE(byTouch, byPassword);
  EXPECT_NE((FailedUnlock{t, FailedUnlock::Kind::password}), (FailedUnlock{t, FailedUnlock::Kind::other}));

  // These two differ only in the last field, so equality has to look at it.
  UnlockLogReading uncovered{{byTouch}, {}, std::nullopt};
  UnlockLogReading covered{{byTouch}, {}, t};
  EXPECT_NE(uncovered, covered);
  EXPECT_NE(UnlockReading::read(uncovered), UnlockReading::unreadable());
  EXPECT_EQ(UnlockReading::read(covered), UnlockReading::read(covered));
  testing::expectEveryFieldCounts(covered);
  // The pointer is only compared with null, as the reading it comes from is a temporary that ends
  // with the statement.
  ASSERT_NE(UnlockReading::read(covered).reading(), nullptr);
  EXPECT_EQ(UnlockReading::unreadable().reading(), nullptr);

  EXPECT_EQ(fromString<M>("appleWatch"), M::appleWatch);
  EXPECT_EQ(fromString<M>("TouchID"), std::nullopt);
}

}  // namespace unlocks_tests
}  // namespace ombrelith::core
