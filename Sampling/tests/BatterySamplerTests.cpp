/*
 * Checks the battery arithmetic on hand-built descriptions, and the sampler on fixture trees. The
 * caching tests copy a tree, rewrite its files between reads and move a clock by hand, so
 * lifetimes of minutes are tested without waiting. Change announcements travel over a local socket
 * pair whose receiving end is handed to the sampler. Each caching test therefore builds its tree,
 * clock and announcer before the sampler that uses them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <sys/socket.h>
#include <unistd.h>

#include "Core/Foundation/UniqueFd.h"
#include "Sampling/BatteryMath.h"
#include "Sampling/BatterySampler.h"
#include "Testing/Fixtures.h"
#include "Testing/TestFolder.h"

namespace ombrelith::sampling {
namespace battery_sampler_tests {

using namespace std::chrono_literals;
using platform::BatteryProperties;
using platform::PowerSourceDescription;

using ombrelith::testing::fixtures;

// With the default maximum of 100 the current capacity reads directly as a percentage.
PowerSourceDescription onBattery(double current = 50, double max = 100) {
  return {.supply = "BAT0", .type = "InternalBattery", .currentCapacity = current, .maxCapacity = max,
          .powerSourceState = "Battery Power"};
}

PowerSourceDescription onAC(double current = 50, double max = 100) {
  auto description = onBattery(current, max);
  description.powerSourceState = "AC Power";
  return description;
}

TEST(BatteryMath, PresenceAndCharge) {
  auto present = onBattery();
  EXPECT_TRUE(BatteryMath::stats(present, std::nullopt));  // presence not said: present
  present.isPresent = false;
  EXPECT_FALSE(BatteryMath::stats(present, std::nullopt));
  // A supply of another type gives no battery figures, even with a valid charge.
  auto other = onBattery();
  other.type = "UPS";
  EXPECT_FALSE(BatteryMath::stats(other, std::nullopt));

  struct Case {
    std::optional<double> current, max;
    std::optional<double> percent;
  } cases[] = {
      {0, 100, 0.0}, {105, 100, 100.0}, {30, 50, 60.0}, {10, 0, std::nullopt}, {std::nullopt, 100, std::nullopt}};
  // A charge above the maximum is capped (105 of 100 gives 100), and 30 of 50 gives 60. A zero
  // maximum or a missing charge yields no stats at all, not a percentage of 0.
  for (const auto& c : cases) {
    auto description = onBattery();
    description.currentCapacity = c.current;
    description.maxCapacity = c.max;
    auto stats = BatteryMath::stats(description, std::nullopt);
    ASSERT_EQ(stats.has_value(), c.percent.has_value());
    if (stats) {
      EXPECT_DOUBLE_EQ(stats->percent, *c.percent);
    }
  }
}

TEST(BatteryMath, TimeRemaining) {
  auto ac = onAC();
  ac.timeToFullCharge = 42;
  // This average counts as unknown, so the description's 42 minutes are used; once those are -1 as
  // well, no time is left to report.
  BatteryProperties unknownAverage{.avgTimeToFull = 65535};
  EXPECT_EQ(BatteryMath::stats(ac, unknownAverage)->timeRemaining, core::Duration(42min));
  ac.timeToFullCharge = -1;
  EXPECT_EQ(BatteryMath::stats(ac, unknownAverage)->timeRemaining, std::nullopt);

  auto battery = onBattery();
  battery.timeToEmpty = 90;
  // On battery a usable average wins over the description: 300 minutes, not 90. Without properties
  // the 90 stand.
  EXPECT_EQ(BatteryMath::stats(battery, BatteryProperties{.avgTimeToEmpty = 300})->timeRemaining,
            core::Duration(300min));
  EXPECT_EQ(BatteryMath::stats(battery, std::nullopt)->timeRemaining, core::Duration(90min));
  EXPECT_EQ(BatteryMath::timeRemaining(0, 0), std::nullopt);
}

TEST(BatteryMath, PowerDraw) {
  struct Case {
    std::int64_t milliamperes, millivolts;
    bool onAC;
    double watts;
  } cases[] = {{1500, 12000, true, 0}, {-800, 12000, true, 9.6}, {-1200, 12500, false, 15}, {1200, 12500, false, 15}};
  // On external power only a negative current counts as draw: 800 mA at 12 V is 9.6 W, while a
  // positive 1500 mA gives 0. On battery the sign is ignored, so 1200 mA at 12.5 V is 15 W either
  // way.
  for (const auto& c : cases) {
    auto watts = BatteryMath::powerDrawWatts({.amperage = c.milliamperes, .voltage = c.millivolts}, c.onAC);
    ASSERT_TRUE(watts);
    EXPECT_DOUBLE_EQ(*watts, c.watts) << c.milliamperes;
  }
  EXPECT_EQ(BatteryMath::powerDrawWatts({.amperage = -800}, false), std::nullopt);
}

TEST(BatteryMath, HealthTemperatureAndLoad) {
  EXPECT_DOUBLE_EQ(*BatteryMath::maxCapacityPercent({.rawMaxCapacity = 4800, .designCapacity = 5000}), 96);
  // More capacity than the design figure is capped at 100. A zero design or a negative capacity
  // gives no figure.
  EXPECT_DOUBLE_EQ(*BatteryMath::maxCapacityPercent({.rawMaxCapacity = 5200, .designCapacity = 5000}), 100);
  EXPECT_EQ(BatteryMath::maxCapacityPercent({.rawMaxCapacity = 4800, .designCapacity = 0}), std::nullopt);
  EXPECT_EQ(BatteryMath::maxCapacityPercent({.rawMaxCapacity = -1, .designCapacity = 5000}), std::nullopt);

  EXPECT_DOUBLE_EQ(*BatteryMath::temperatureCelsius({.temperature = 3050}), 30.5);
  // Readings of 0, 95 and -40 degrees are turned down as implausible and give no temperature.
  for (double hundredths : {0.0, 9500.0, -4000.0})
    EXPECT_EQ(BatteryMath::temperatureCelsius({.temperature = hundredths}), std::nullopt) << hundredths;

  EXPECT_DOUBLE_EQ(*BatteryMath::systemLoadWatts({.systemLoadMilliwatts = 8500}), 8.5);
  EXPECT_EQ(BatteryMath::systemLoadWatts({.systemLoadMilliwatts = 0}), std::nullopt);
}

// The same properties go to both descriptions, so only the power source can account for the
// difference. The temperature does not depend on it.
TEST(BatteryMath, AdapterFiguresOnlyOnExternalPower) {
  BatteryProperties properties{.systemPowerInMilliwatts = 30000, .adapterWatts = 65, .temperature = 3100};
  auto battery = BatteryMath::stats(onBattery(), properties);
  EXPECT_EQ(battery->adapterWatts, std::nullopt);
  EXPECT_EQ(battery->adapterInputWatts, std::nullopt);
  EXPECT_DOUBLE_EQ(*battery->temperatureCelsius, 31);
  auto ac = BatteryMath::stats(onAC(), properties);
  EXPECT_EQ(ac->source, core::BatteryStats::PowerSource::ac);
  EXPECT_EQ(ac->adapterWatts, 65);
  EXPECT_EQ(ac->adapterInputWatts, 30);
}

// A clock the test moves by hand.
struct TestClock {
  BatterySampler::Instant now{std::chrono::hours(1)};
  BatterySampler::Clock function() {
    // The function refers to this object, so the clock must outlive the sampler and stay where it
    // is.
    return [this] { return now; };
  }
};

// A copy of a fixture tree that the test may change, removed afterwards.
struct ScratchTree {
  const ombrelith::testing::TestFolder folder;
  // Declared after `folder`, from which it is initialised.
  const std::filesystem::path root = folder.path();
  explicit ScratchTree(const std::string& fixture) {
    std::filesystem::copy(fixtures / fixture, root, std::filesystem::copy_options::recursive |
                                                         std::filesystem::copy_options::copy_symlinks);
  }
  void write(const std::string& file, const std::string& text) const {
    // An output stream creates a missing file but not its directories. An existing file is
    // replaced whole.
    std::filesystem::create_directories((root / file).parent_path());
    std::ofstream(root / file) << text << "\n";
  }
};

// A power-supply change announcement the test sends, as the kernel would.
struct Announcer {
  core::UniqueFd sender;
  core::UniqueFd receiver;  // handed to the one watch made
  Announcer() {
    int fds[2];
    // Datagrams keep each announcement a single message, and a non-blocking socket lets a read
    // with nothing pending return at once.
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
    receiver.reset(fds[0]);
    sender.reset(fds[1]);
  }
  // Moves the receiver away, so it can be called only once per announcer.
  NotifyWatch watch() { return NotifyWatch(platform::ChangeWatch::overSocket(std::move(receiver), "power_supply")); }
  void announce() const {
    using namespace std::string_literals;
    // The string literal suffix keeps the zero bytes between the fields; a plain character pointer
    // would end the text at the first one.
    auto message = "change@/devices/power_supply/AC\0ACTION=change\0SUBSYSTEM=power_supply\0"s;
    ASSERT_GT(::send(sender.get(), message.data(), message.size(), 0), 0);
  }
};

TEST(BatterySampler, LaptopOnBattery) {
  BatterySampler sampler(platform::SystemRoots::under(fixtures / "metrics-laptop"));
  auto stats = sampler.read();
  // The outer check says the read succeeded, the inner one that a battery was found.
  ASSERT_TRUE(stats);
  ASSERT_TRUE(*stats);
  const auto& battery = **stats;
  EXPECT_DOUBLE_EQ(battery.percent, 60);  // 30 of 50 Wh
  EXPECT_FALSE(battery.isCharging);
  EXPECT_EQ(battery.source, core::BatteryStats::PowerSource::battery);
  EXPECT_EQ(battery.timeRemaining, core::Duration(144min));  // 30 Wh at 12.5 W
  EXPECT_EQ(battery.cycleCount, 142);
  EXPECT_DOUBLE_EQ(*battery.maxCapacityPercent, 50.0 / 57.0 * 100);
  EXPECT_DOUBLE_EQ(*battery.powerDrawWatts, 12.5);
  EXPECT_DOUBLE_EQ(*battery.temperatureCelsius, 30.5);
  EXPECT_EQ(battery.systemLoadWatts, std::nullopt);
  EXPECT_EQ(battery.adapterWatts, std::nullopt);
}

TEST(BatterySampler, DesktopHasNoBattery) {
  // Its only battery entry is a mouse's.
  BatterySampler sampler(platform::SystemRoots::under(fixtures / "metrics-desktop"));
  auto stats = sampler.read();
  // Having no battery is a successful read with an empty value, not an error.
  ASSERT_TRUE(stats);
  EXPECT_EQ(*stats, std::nullopt);
}

// The fixture's full charge is 50 Wh, so 40000000 microwatt-hours read as 80 percent and 45000000
// as 90.
TEST(BatterySampler, PowerSourceIsCachedUntilAMinuteOrAnAnnouncement) {
  ScratchTree tree("metrics-laptop");
  TestClock clock;
  Announcer announcer;
  BatterySampler sampler(platform::SystemRoots::under(tree.root), announcer.watch(), clock.function());
  auto percent = [&] { return sampler.read().value()->percent; };
  const std::string energy = "sys/class/power_supply/BAT0/energy_now";

  EXPECT_DOUBLE_EQ(percent(), 60);
  tree.write(energy, "40000000");
  clock.now += 30s;
  EXPECT_DOUBLE_EQ(percent(), 60);  // still the cached description
  announcer.announce();
  EXPECT_DOUBLE_EQ(percent(), 80);  // an adapter or the battery changed: read afresh
  tree.write(energy, "45000000");
  // The announced read at 30 seconds restarted the minute: the value still holds at 89 seconds and
  // is read afresh at 90. Counted from the first read it would have expired at 60.
  clock.now += 59s;
  EXPECT_DOUBLE_EQ(percent(), 80);
  clock.now += 1s;
  EXPECT_DOUBLE_EQ(percent(), 90);  // a minute old
}

TEST(BatterySampler, HealthIsCachedForFiveMinutes) {
  ScratchTree tree("metrics-laptop");
  TestClock clock;
  Announcer announcer;
  BatterySampler sampler(platform::SystemRoots::under(tree.root), announcer.watch(), clock.function());
  auto read = [&] { return sampler.read().value().value(); };
  EXPECT_EQ(read().cycleCount, 142);
  tree.write("sys/class/power_supply/BAT0/cycle_count", "143");
  tree.write("sys/class/power_supply/BAT0/temp", "312");
  // One second short of five minutes: the cycle count is still the cached one, while the
  // temperature written with it already shows.
  clock.now += 299s;
  auto cached = read();
  EXPECT_EQ(cached.cycleCount, 142);
  EXPECT_DOUBLE_EQ(*cached.temperatureCelsius, 31.2);  // live figures every call
  clock.now += 1s;
  EXPECT_EQ(read().cycleCount, 143);
}

TEST(BatterySampler, DesktopIsAskedAgainOnAnAnnouncement) {
  ScratchTree tree("metrics-desktop");
  TestClock clock;
  Announcer announcer;
  BatterySampler sampler(platform::SystemRoots::under(tree.root), announcer.watch(), clock.function());
  EXPECT_EQ(sampler.read().value(), std::nullopt);
  // A battery appears (a dock's, a hot-plugged pack).
  tree.write("sys/class/power_supply/BAT1/type", "Battery");
  tree.write("sys/class/power_supply/BAT1/capacity", "75");
  tree.write("sys/class/power_supply/BAT1/status", "Charging");
  clock.now += 10s;
  // That no battery was found is remembered too, so ten seconds later the new one is still unseen.
  // The announcement makes the sampler look again, with the clock unmoved.
  EXPECT_EQ(sampler.read().value(), std::nullopt);
  announcer.announce();
  auto found = sampler.read().value();
  ASSERT_TRUE(found);
  EXPECT_DOUBLE_EQ(found->percent, 75);
  EXPECT_TRUE(found->isCharging);
  EXPECT_EQ(found->source, core::BatteryStats::PowerSource::ac);  // no adapter entry: charging means external power
}

}  // namespace battery_sampler_tests
}  // namespace ombrelith::sampling
