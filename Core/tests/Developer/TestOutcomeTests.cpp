/*
 * Checks how a raw wait status becomes a test outcome, and that outcomes have exact,
 * case-sensitive texts.
 */
#include <gtest/gtest.h>

#include "Core/Developer/TestOutcome.h"

namespace ombrelith::core {
namespace test_outcome_tests {

TEST(TestOutcome, FromWaitStatus) {
  struct Case {
    std::int32_t status;
    TestOutcome outcome;
  };
  using O = TestOutcome;
  // The low seven bits hold the signal, 0x80 marks a core dump and the next byte is the exit code.
  // Shells report a signal as 128 plus its number, so 130 << 8, or 33280, is an interrupt and
  // counts as cancelled.
  const std::vector<Case> cases{
      {0, O::passed},        {1 << 8, O::failed},      {2, O::cancelled},      {9, O::cancelled},
      {15, O::cancelled},    {1, O::cancelled},        {3, O::cancelled},      {6, O::failed},
      {6 | 0x80, O::failed}, {11, O::failed},          {11 | 0x80, O::failed}, {130 << 8, O::cancelled},
      {33280, O::cancelled}, {143 << 8, O::cancelled}, {0x137f, O::failed},    {31, O::failed},
      {0x80, O::passed},     {-1, O::failed},          {255 << 8, O::failed},
  };
  for (const auto& c : cases) EXPECT_EQ(testOutcome(c.status), c.outcome) << c.status;
}

TEST(TestOutcome, RawTexts) {
  EXPECT_EQ(toString(TestOutcome::cancelled), "cancelled");
  EXPECT_EQ(fromString<TestOutcome>("passed"), TestOutcome::passed);
  EXPECT_EQ(fromString<TestOutcome>("Passed"), std::nullopt);
}

}  // namespace test_outcome_tests
}  // namespace ombrelith::core
