/*
 * Checks that LogindSleepInhibitor takes a logind lock for an inhibition and gives it up when the
 * inhibition ends, with fake logind and screen saver services in place of the real ones. The
 * fixture starts a private bus for each test, the test puts the fakes it needs on it, and the
 * inhibitor reaches them through opener functions that lead to the same address. A fake has to be
 * ready before inhibit() is called, since its absence is itself a tested case. Releases are polled
 * for, not expected at once.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "Platform/SleepInhibitor.h"
#include "Testing/FakeBusService.h"
#include "Testing/PrivateBus.h"

namespace ombrelith::platform {
namespace sleep_inhibitor_tests {

using testing::FakeInhibitingLogind;
using testing::FakeScreenSaver;

// One private bus stands in for both the system and the session bus.
class InhibitorOnPrivateBus : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here also keeps the test body from running, so the bodies and inhibitor() may
    // dereference bus unchecked.
    if (!testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
    bus.emplace();
    if (!bus->isUp()) GTEST_SKIP() << "the private bus did not start";
  }

  // Tests call inhibit() on the returned temporary, so the inhibition has to outlive the inhibitor
  // that made it.
  LogindSleepInhibitor inhibitor(bool withSession = true) {
    LogindSleepInhibitor::Options options;
    options.openSystemBus = [address = bus->address()] { return Bus::at(address); };
    options.openSessionBus = [address = bus->address(), withSession]() -> std::expected<Bus, BusError> {
      if (!withSession) return std::unexpected(BusError{.kind = BusError::Kind::absent});
      return Bus::at(address);
    };
    return LogindSleepInhibitor(options);
  }

  // The fakes are locals of the test bodies, so they are gone before the bus is.
  std::optional<testing::PrivateBus> bus;
};

TEST_F(InhibitorOnPrivateBus, HoldsLogindsBlockLockExactlyAsLongAsTheInhibition) {
  FakeInhibitingLogind logind(bus->address());
  FakeScreenSaver saver(bus->address());
  ASSERT_TRUE(logind.isReady() && saver.isReady());

  auto held = inhibitor().inhibit(false, "Stay Awake");
  ASSERT_TRUE(held) << held.error().describe();
  ASSERT_EQ(logind.requests().size(), 1u);
  const auto request = logind.requests().front();
  EXPECT_EQ(request.what, "idle:sleep");
  EXPECT_EQ(request.who, "Ombrelith");
  EXPECT_EQ(request.why, "Stay Awake");
  EXPECT_EQ(request.mode, "block");
  EXPECT_TRUE(logind.isHeld(0));
  EXPECT_EQ(saver.given(), 0u);  // the display may sleep

  held->reset();
  EXPECT_TRUE(testing::eventually([&] { return !logind.isHeld(0); }));
}

TEST_F(InhibitorOnPrivateBus, KeepingTheDisplayOnAlsoInhibitsTheScreenSaverUntilReleased) {
  FakeInhibitingLogind logind(bus->address());
  FakeScreenSaver saver(bus->address());
  ASSERT_TRUE(logind.isReady() && saver.isReady());

  auto held = inhibitor().inhibit(true, "Stay Awake");
  ASSERT_TRUE(held) << held.error().describe();
  EXPECT_TRUE(logind.isHeld(0));
  EXPECT_EQ(saver.active().size(), 1u);

  held->reset();
  EXPECT_TRUE(testing::eventually([&] { return !logind.isHeld(0); }));
  EXPECT_TRUE(testing::eventually([&] { return saver.active().empty(); }));
}

TEST_F(InhibitorOnPrivateBus, AMissingScreenSaverStillKeepsTheMachineAwake) {
  FakeInhibitingLogind logind(bus->address());
  ASSERT_TRUE(logind.isReady());
  // First the session bus is there but nobody put a screen saver on it, then there is no session
  // bus at all.
  for (bool withSession : {true, false}) {
    auto held = inhibitor(withSession).inhibit(true, "Stay Awake");
    ASSERT_TRUE(held) << held.error().describe();
    // The first round's lock is dropped as held leaves scope, so the second round may briefly
    // count two.
    EXPECT_TRUE(testing::eventually([&] { return logind.heldCount() == 1u; }));
  }
  EXPECT_TRUE(testing::eventually([&] { return logind.heldCount() == 0u; }));
}

TEST_F(InhibitorOnPrivateBus, FailsWithoutLogindOrWhenItRefuses) {
  // This has to come before the fake is created, while the bus still has no logind.
  auto missing = inhibitor().inhibit(false, "Stay Awake");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().isAbsent());

  FakeInhibitingLogind logind(bus->address());
  ASSERT_TRUE(logind.isReady());
  logind.refuse(true);
  auto refused = inhibitor().inhibit(false, "Stay Awake");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().name, "org.freedesktop.DBus.Error.AccessDenied");

  LogindSleepInhibitor noBus({.openSystemBus = []() -> std::expected<Bus, BusError> {
    return std::unexpected(BusError{.kind = BusError::Kind::absent});
  }});
  auto none = noBus.inhibit(false, "Stay Awake");
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().isAbsent());
}

}  // namespace sleep_inhibitor_tests
}  // namespace ombrelith::platform
