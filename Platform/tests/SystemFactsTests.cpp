/*
 * Checks the facts read about the system: first regular user ID, boot time, system name and
 * version, computer name and login time. The file-based tests point a SystemRoots at a fixture
 * tree or at a scratch folder they fill, so the host's own files play no part; one test reads the
 * real machine. The login test puts a fake logind on a private message bus and hands loginTime a
 * function that connects to it. That fake's fields are read anew for every request, so changing
 * one changes the next answer.
 */
#include <gtest/gtest.h>

#include "Platform/SystemFacts.h"
#include "Testing/FakeBusService.h"
#include "Testing/Fixtures.h"
#include "Testing/PrivateBus.h"
#include "Testing/TestFolder.h"

namespace ombrelith::platform {
namespace system_facts_tests {

using ombrelith::testing::fixtures;

// The fixture's user ID 500 and its system name differ from the defaults 1000 and "Linux" asserted
// in the next test, so a reader that ignored the files would fail here.
TEST(SystemFacts, ReadFromTheGivenRoots) {
  auto roots = SystemRoots::under(fixtures / "roots");
  EXPECT_EQ(firstRegularUserID(roots), 500u);
  EXPECT_EQ(bootTime(roots), core::ReferenceClock::fromUnixSeconds(1797400000));
  EXPECT_EQ(systemName(roots), "Debian GNU/Linux");
}

// A file that cannot be understood and a file that is not there must end alike: 1000 and "Linux"
// as stand-by values, but no boot time, since no guess would be sensible there.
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
  // The contents pass through C++ escaping first: the third case is NAME="Say \"Hi\" \$OS" on
  // disk, and reading removes the three backslashes. Within single quotes, as in the second case,
  // the one backslash on disk stays.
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
    // A new folder for each case, so no os-release of an earlier case can answer for a later one.
    testing::TestFolder folder;
    folder.write("etc/os-release", c.contents);
    EXPECT_EQ(systemName(SystemRoots::under(folder.path())), c.expected) << c.label;
  }
}

TEST(SystemFacts, ThisMachine) {
  // Only the existence of /proc/stat is checked, as the boot time of the real machine needs it;
  // elsewhere the test is skipped, not failed.
  if (!std::filesystem::exists("/proc/stat")) GTEST_SKIP() << "no /proc here";
  auto boot = bootTime();
  ASSERT_TRUE(boot);
  EXPECT_LT(*boot, core::ReferenceClock::now());
}

// The steps build on each other: the folder keeps its files between checks, and each write
// replaces one of them. The hostname from the first step is what the later empty pretty name falls
// back to.
TEST(SystemFacts, ComputerNameAndSystemVersion) {
  testing::TestFolder folder;
  const auto roots = SystemRoots::under(folder.path());
  folder.write("proc/sys/kernel/hostname", "lab-7\n");
  EXPECT_EQ(computerName(roots, false), "lab-7");
  // The pretty name wins, and may hold any text, a slash included.
  folder.write("etc/machine-info", "ICON_NAME=computer\nPRETTY_HOSTNAME=\"Ada's A/B laptop\"\n");
  EXPECT_EQ(computerName(roots, false), "Ada's A/B laptop");
  folder.write("etc/machine-info", "PRETTY_HOSTNAME=\n");
  // An empty PRETTY_HOSTNAME counts as not set, so the kernel's hostname answers again.
  EXPECT_EQ(computerName(roots, false), "lab-7");
  folder.write("proc/sys/kernel/hostname", "(none)\n");
  // The kernel reports "(none)" while no hostname has been set, so it must not be shown as a name.
  EXPECT_EQ(computerName(roots, false), "");

  // No os-release has been written yet, so this is the default name with no version after it.
  EXPECT_EQ(systemWithVersion(roots), "Linux");
  folder.write("etc/os-release", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nLOGO=debian-logo\n");
  EXPECT_EQ(systemWithVersion(roots), "Debian GNU/Linux 12");
  EXPECT_EQ(osReleaseValue("LOGO", roots), "debian-logo");
  // Keys match whole: VERSION_ID is in the file, but it does not answer for VERSION.
  EXPECT_EQ(osReleaseValue("VERSION", roots), "");
  folder.write("etc/os-release", "NAME=Arch\n");
  // Without a VERSION_ID the name stands alone, with no trailing blank.
  EXPECT_EQ(systemWithVersion(roots), "Arch");
}

// A logind of the test's own: user 1000 has a graphical session when
// `display` is set; the timestamps are microseconds of the wall clock.
struct FakeLogind {
  bool display = true;
  std::uint64_t sessionStart = 1'797'400'300'000'000;  // five minutes after the fixture's boot
  std::uint64_t userStart = 1'797'400'100'000'000;

  // Answers user 1000 with the object path that carries the user's properties. Any other ID gets a
  // D-Bus error reply, which sd-bus builds from the filled-in error and the negative return value.
  static int getUser(sd_bus_message* call, void*, sd_bus_error* error) {
    std::uint32_t uid = 0;
    if (sd_bus_message_read(call, "u", &uid) < 0) return -EINVAL;
    if (uid != 1000) return sd_bus_error_set(error, "org.freedesktop.login1.NoSuchUser", "no such user");
    return sd_bus_reply_method_return(call, "o", "/org/freedesktop/login1/user/_1000");
  }
  static int userDisplay(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self,
                         sd_bus_error*) {
    const bool shown = static_cast<FakeLogind*>(self)->display;
    // Display is a pair of session ID and object path. With no session the ID is empty, but the
    // path must be "/", because D-Bus does not allow an empty object path.
    return sd_bus_message_append(reply, "(so)", shown ? "3" : "", shown ? "/org/freedesktop/login1/session/_33" : "/");
  }
  static int userTimestamp(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self,
                           sd_bus_error*) {
    return sd_bus_message_append(reply, "t", static_cast<FakeLogind*>(self)->userStart);
  }
  static int sessionTimestamp(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self,
                              sd_bus_error*) {
    return sd_bus_message_append(reply, "t", static_cast<FakeLogind*>(self)->sessionStart);
  }
};

// The offsets in these tables are 0, so the pointer given at registration reaches the property
// getters unchanged as `self`; it must therefore point to a FakeLogind.
const sd_bus_vtable fakeLogindManager[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_METHOD("GetUser", "u", "o", FakeLogind::getUser, 0), SD_BUS_VTABLE_END};
const sd_bus_vtable fakeLogindUser[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_PROPERTY("Display", "(so)", FakeLogind::userDisplay, 0, 0),
    SD_BUS_PROPERTY("Timestamp", "t", FakeLogind::userTimestamp, 0, 0), SD_BUS_VTABLE_END};
const sd_bus_vtable fakeLogindSession[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_PROPERTY("Timestamp", "t", FakeLogind::sessionTimestamp, 0, 0), SD_BUS_VTABLE_END};

// The login is the graphical session's start, else the user's first
// session's; a user logind does not know, or no logind, gives no login from it.
TEST(SystemFacts, LoginTimeComesFromLogind) {
  if (!testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  testing::PrivateBus daemon;
  ASSERT_TRUE(daemon.isUp());
  // Declared before the service and so destroyed after it: the registered objects keep a pointer
  // to this one.
  FakeLogind logind;
  testing::FakeBusService service(daemon.address(), "org.freedesktop.login1", [&](sd_bus* bus) {
    sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                             fakeLogindManager, &logind);
    sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/login1/user/_1000", "org.freedesktop.login1.User",
                             fakeLogindUser, &logind);
    sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/login1/session/_33", "org.freedesktop.login1.Session",
                             fakeLogindSession, &logind);
  });
  ASSERT_TRUE(service.isReady());
  const auto address = daemon.address();
  // loginTime takes a way to connect, not a connection, which lets the test also hand it one that
  // fails.
  const auto bus = [&address] { return Bus::at(address); };
  // No /proc below this root, so the session leader's start is unknown.
  const auto roots = SystemRoots::under(fixtures / "absent");

  // 1'797'400'300'000'000 microseconds are 1'797'400'300 seconds: the session's start wins over
  // the user's earlier one.
  EXPECT_EQ(loginTime(bus, 1000, roots), core::ReferenceClock::fromUnixSeconds(1'797'400'300));
  logind.display = false;
  EXPECT_EQ(loginTime(bus, 1000, roots), core::ReferenceClock::fromUnixSeconds(1'797'400'100));
  logind.userStart = 0;
  // A timestamp of 0 means no time is known, not the start of 1970.
  EXPECT_EQ(loginTime(bus, 1000, roots), std::nullopt);
  EXPECT_EQ(loginTime(bus, 1001, roots), std::nullopt);
  // The return type is spelled out because a bare std::unexpected would not convert the lambda's
  // result to what a connection attempt yields.
  const auto noBus = [] { return std::expected<Bus, BusError>(std::unexpected(BusError{BusError::Kind::absent})); };
  EXPECT_EQ(loginTime(noBus, 1000, roots), std::nullopt);
}

}  // namespace system_facts_tests
}  // namespace ombrelith::platform
