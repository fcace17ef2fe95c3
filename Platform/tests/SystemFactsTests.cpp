#include <gtest/gtest.h>

#include "Platform/SystemFacts.h"
#include "Testing/Fixtures.h"
#include "Testing/TestFolder.h"

namespace ombrelith::platform {
namespace system_facts_tests {

using ombrelith::testing::fixtures;

TEST(SystemFacts, ReadFromTheGivenRoots) {
  auto roots = SystemRoots::under(fixtures / "roots");
  EXPECT_EQ(firstRegularUserID(roots), 500u);
  EXPECT_EQ(bootTime(roots), core::ReferenceClock::fromUnixSeconds(1797400000));
  EXPECT_EQ(systemName(roots), "Debian GNU/Linux");
}

TEST(SystemFacts, MissingOrBadFilesGiveTheDefaults) {
  for (const char* tree : {"bad", "absent"}) {
    auto roots = SystemRoots::under(fixtures / tree);
    EXPECT_EQ(firstRegularUserID(roots), 1000u) << tree;
    EXPECT_EQ(bootTime(roots), std::nullopt) << tree;
    EXPECT_EQ(systemName(roots), "Linux") << tree;
  }
}

TEST(SystemFacts, SystemNameReadsTheShellQuotedValue) {
  struct Case {
    const char* label;
    const char* contents;
    const char* expected;
  };
  const Case cases[] = {
      {"bare", "ID=arch\nNAME=Arch\n", "Arch"},
      {"single quotes keep backslashes", "NAME='A\\B Linux'\n", "A\\B Linux"},
      {"escapes in double quotes", "NAME=\"Say \\\"Hi\\\" \\$OS\"\n", "Say \"Hi\" $OS"},
      {"a later line wins, blanks around it go", "NAME=First\n  NAME=\" Fedora Linux \"  \n", "Fedora Linux"},
      {"only a similar key", "PRETTY_NAME=\"Debian\"\nCPE_NAME=x\n", "Linux"},
      {"an unclosed quote is taken as written", "NAME=\"Open\n", "\"Open"},
      {"commented out", "#NAME=Hidden\n", "Linux"},
  };
  for (const auto& c : cases) {
    testing::TestFolder folder;
    folder.write("etc/os-release", c.contents);
    EXPECT_EQ(systemName(SystemRoots::under(folder.path())), c.expected) << c.label;
  }
}

TEST(SystemFacts, ThisMachine) {
  if (!std::filesystem::exists("/proc/stat")) GTEST_SKIP() << "no /proc here";
  auto boot = bootTime();
  ASSERT_TRUE(boot);
  EXPECT_LT(*boot, core::ReferenceClock::now());
}

TEST(SystemFacts, ComputerNameAndSystemVersion) {
  testing::TestFolder folder;
  const auto roots = SystemRoots::under(folder.path());
  folder.write("proc/sys/kernel/hostname", "lab-7\n");
  EXPECT_EQ(computerName(roots, false), "lab-7");
  // The pretty name wins, and may hold any text, a slash included.
  folder.write("etc/machine-info", "ICON_NAME=computer\nPRETTY_HOSTNAME=\"Ada's A/B laptop\"\n");
  EXPECT_EQ(computerName(roots, false), "Ada's A/B laptop");
  folder.write("etc/machine-info", "PRETTY_HOSTNAME=\n");
  EXPECT_EQ(computerName(roots, false), "lab-7");
  folder.write("proc/sys/kernel/hostname", "(none)\n");
  EXPECT_EQ(computerName(roots, false), "");

  EXPECT_EQ(systemWithVersion(roots), "Linux");
  folder.write("etc/os-release", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nLOGO=debian-logo\n");
  EXPECT_EQ(systemWithVersion(roots), "Debian GNU/Linux 12");
  EXPECT_EQ(osReleaseValue("LOGO", roots), "debian-logo");
  EXPECT_EQ(osReleaseValue("VERSION", roots), "");
  folder.write("etc/os-release", "NAME=Arch\n");
  EXPECT_EQ(systemWithVersion(roots), "Arch");
}

}  // namespace system_facts_tests
}  // namespace ombrelith::platform
