/*
 * Checks how the desktop's contrast and animation settings become two flags, first on single
 * values and then through a live watch. The watch tests run a fake settings portal on a private
 * bus, so the user's own session neither affects them nor is affected. Reports from the watch are
 * collected under a lock and polled, since they may come at any moment after a change. A portal
 * has to be ready before the watch starts, because the values current at the start are checked
 * without waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "Platform/DesktopAccessibility.h"
#include "Testing/FakeSettingsPortal.h"
#include "Testing/PrivateBus.h"

namespace ombrelith::platform {
namespace desktop_accessibility_tests {

using testing::FakeSettingsPortal;

constexpr const char* appearance = "org.freedesktop.appearance";
constexpr const char* interfaceSpace = "org.gnome.desktop.interface";

TEST(PortalSetting, ReadsOnlyTheTwoSettingsInTheirOwnTypes) {
  struct Case {
    const char* space;
    const char* key;
    BusValue value;
    // The first flag is set when animations are turned off, the second when contrast is 1. So
    // enable-animations false gives {true, false}: the portal's switch is the inverse of ours.
    std::optional<DesktopAccessibility> applied;  // none: refused, unchanged
  };
  const std::vector<Case> cases{
      {appearance, "contrast", BusValue(std::uint32_t{1}), DesktopAccessibility{false, true}},
      {appearance, "contrast", BusValue(std::uint32_t{0}), DesktopAccessibility{}},
      // A value the portal might add later asks for nothing we know.
      {appearance, "contrast", BusValue(std::uint32_t{2}), DesktopAccessibility{}},
      // Wrapped as Read answers it.
      {appearance, "contrast", BusValue(BusVariant(BusValue(BusVariant(BusValue(std::uint32_t{1}))))),
       DesktopAccessibility{false, true}},
      {interfaceSpace, "enable-animations", BusValue(false), DesktopAccessibility{true, false}},
      {interfaceSpace, "enable-animations", BusValue(true), DesktopAccessibility{}},
      {appearance, "contrast", BusValue(true), std::nullopt},
      {interfaceSpace, "enable-animations", BusValue(std::uint32_t{0}), std::nullopt},
      {appearance, "color-scheme", BusValue(std::uint32_t{1}), std::nullopt},
      {interfaceSpace, "contrast", BusValue(std::uint32_t{1}), std::nullopt},
  };
  for (const auto& c : cases) {
    DesktopAccessibility settings;
    // The return value says whether the setting was understood, not whether anything changed:
    // contrast 0 returns true yet leaves the defaults standing.
    const bool applied = applyPortalSetting(settings, c.space, c.key, c.value);
    EXPECT_EQ(applied, c.applied.has_value()) << c.space << " " << c.key << " " << c.value.signature();
    // For a refused setting the expected value is the untouched default, so a call that returns
    // false but still writes a flag fails here.
    EXPECT_EQ(settings, c.applied.value_or(DesktopAccessibility{})) << c.space << " " << c.key;
  }
}

// Gives each test a bus of its own and a record of what the watch reported. Without a usable
// dbus-daemon the tests are skipped, not failed.
class PortalOnPrivateBus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
    bus.emplace();
    if (!bus->isUp()) GTEST_SKIP() << "the private bus did not start";
  }

  // The callback keeps a pointer to this fixture, so a watch must end before the fixture does. The
  // tests hold it in a local variable, which sees to that.
  std::unique_ptr<DesktopAccessibilityWatch> watch() {
    return DesktopAccessibilityWatch::start(
        [this](const DesktopAccessibility& now) {
          std::lock_guard lock(mutex);
          told.push_back(now);
        },
        bus->address());
  }
  // Returns a copy, so the caller can inspect it without the lock while further reports come in.
  std::vector<DesktopAccessibility> toldSoFar() {
    std::lock_guard lock(mutex);
    return told;
  }

  std::optional<testing::PrivateBus> bus;
  std::mutex mutex;
  std::vector<DesktopAccessibility> told;
};

TEST_F(PortalOnPrivateBus, ReadsBothSettingsAtStartFromNewAndOlderPortals) {
  for (const bool readOneKnown : {true, false}) {
    // A bus of its own each time: the last portal's name may not be free yet.
    bus.emplace();
    ASSERT_TRUE(bus->isUp());
    // The portal and the watch are locals of one round, so both are gone before the next round
    // replaces the bus beneath them.
    FakeSettingsPortal portal(
        bus->address(), {{{appearance, "contrast"}, std::uint32_t{1}}, {{interfaceSpace, "enable-animations"}, false}},
        readOneKnown);
    ASSERT_TRUE(portal.isReady());
    auto watching = watch();
    ASSERT_TRUE(watching);
    EXPECT_EQ(watching->current(), (DesktopAccessibility{true, true})) << "ReadOne known: " << readOneKnown;
  }
}

TEST_F(PortalOnPrivateBus, WithoutAPortalOrAnUnpublishedKeyTheDefaultsHold) {
  {
    // This watch ends with its block, before any portal exists; the second one starts only once
    // the portal is ready. Whether a running watch notices a late portal is not covered.
    auto watching = watch();
    ASSERT_TRUE(watching);
    EXPECT_EQ(watching->current(), DesktopAccessibility{});
  }
  // A desktop that publishes contrast but not GNOME's animation switch.
  FakeSettingsPortal portal(bus->address(), {{{appearance, "contrast"}, std::uint32_t{1}}});
  ASSERT_TRUE(portal.isReady());
  auto watching = watch();
  ASSERT_TRUE(watching);
  EXPECT_EQ(watching->current(), (DesktopAccessibility{false, true}));
}

TEST_F(PortalOnPrivateBus, FollowsChangesWhileRunningAndTellsEachRealChangeOnce) {
  // Contrast begins at 0, which equals the defaults, so the single report awaited below stands for
  // the change to 1.
  FakeSettingsPortal portal(bus->address(), {{{appearance, "contrast"}, std::uint32_t{0}}});
  ASSERT_TRUE(portal.isReady());
  auto watching = watch();
  ASSERT_TRUE(watching);

  portal.change(appearance, "contrast", std::uint32_t{1});
  ASSERT_TRUE(testing::eventually([&] { return toldSoFar().size() == 1; }));
  EXPECT_EQ(watching->current(), (DesktopAccessibility{false, true}));

  // Settings of no interest and repeats of the same value tell nothing.
  portal.change(appearance, "color-scheme", std::uint32_t{1});
  portal.change(appearance, "contrast", std::uint32_t{1});
  // The one real change is sent last, as a marker. The bus keeps one sender's messages in order,
  // so by the second report the two before it have been dealt with; had either been reported, the
  // last entry or the count would be wrong.
  portal.change(interfaceSpace, "enable-animations", false);
  ASSERT_TRUE(testing::eventually([&] { return toldSoFar().size() == 2; }));
  EXPECT_EQ(toldSoFar().back(), (DesktopAccessibility{true, true}));
  EXPECT_EQ(watching->current(), (DesktopAccessibility{true, true}));
}

}  // namespace desktop_accessibility_tests
}  // namespace ombrelith::platform
