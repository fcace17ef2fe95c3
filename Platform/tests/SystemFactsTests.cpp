#include <gtest/gtest.h>

#include "Platform/SystemFacts.h"

namespace ombrelith::platform {
namespace {

const std::filesystem::path fixtures = OMBRELITH_FIXTURES_DIR;

TEST(SystemFacts, ReadFromTheGivenRoots) {
  auto roots = SystemRoots::under(fixtures / "roots");
  EXPECT_EQ(firstRegularUserID(roots), 500u);
  EXPECT_EQ(bootTime(roots), core::ReferenceClock::fromUnixSeconds(1797400000));
}

TEST(SystemFacts, MissingOrBadFilesGiveTheDefaults) {
  for (const char* tree : {"bad", "absent"}) {
    auto roots = SystemRoots::under(fixtures / tree);
    EXPECT_EQ(firstRegularUserID(roots), 1000u) << tree;
    EXPECT_EQ(bootTime(roots), std::nullopt) << tree;
  }
}

TEST(SystemFacts, ThisMachine) {
  if (!std::filesystem::exists("/proc/stat")) GTEST_SKIP() << "no /proc here";
  auto boot = bootTime();
  ASSERT_TRUE(boot);
  EXPECT_LT(*boot, core::ReferenceClock::now());
}

}  // namespace
}  // namespace ombrelith::platform
