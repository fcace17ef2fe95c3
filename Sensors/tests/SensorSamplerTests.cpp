/*
 * Checks the sensor sampler end to end against prepared fixture trees, trees built for one test
 * and, where possible, the live machine. A test wraps file system roots and a stubbed Bluetooth
 * list in an Environment, builds a sampler from it with an optional processor text and key cache,
 * and compares what read() or batteries() returns. Captured log lines reveal which path was taken:
 * a scan for keys, cached groups, or no hardware monitor at all. The cache tests share one
 * preferences store between successive samplers, which stand for successive launches.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Core/Foundation/Preferences.h"
#include "SensorFixtures.h"
#include "SensorTree.h"
#include "Sensors/SensorSampler.h"
#include "Testing/LogCapture.h"
#include "Testing/TestFolder.h"

namespace ombrelith::sensors {
namespace sensor_sampler_tests {

namespace fs = std::filesystem;
using Reading = privateapis::BluetoothBatteries::Reading;
using Kind = core::PeripheralBattery::Kind;

// Must equal the logged line exactly. The tests expecting zero occurrences would still pass if the
// wording drifted, so the virtual machine test, which expects one, is what ties this text to the
// sampler.
constexpr const char* unavailable = "hwmon unavailable; temperatures from thermal zones only, no fans";

// The Bluetooth source is a fixed list, empty by default, so a test gets just the devices it
// names. The clock stays at the Environment's default unless the test replaces it.
SensorSampler::Environment environment(platform::SystemRoots roots, std::vector<Reading> bluetooth = {}) {
  SensorSampler::Environment env;
  env.roots = std::move(roots);
  env.bluetooth = [bluetooth] { return bluetooth; };
  return env;
}

// Matches whole lines, not parts of them: a line with extra text around the wanted one isn't
// counted.
std::size_t count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<std::size_t>(std::ranges::count(lines, line));
}

// Temperatures compared to a thousandth of a degree.
void expectTemperatures(const core::SensorStats& stats, const std::vector<core::TemperatureReading>& expected) {
  // A failed ASSERT returns from this helper only, which keeps the loop from indexing past the
  // shorter list; the calling test carries on. Order matters too, since entries are compared by
  // position.
  ASSERT_EQ(stats.temperatures.size(), expected.size()) << ::testing::PrintToString(stats.temperatures.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(stats.temperatures[i].id, expected[i].id) << i;
    EXPECT_EQ(stats.temperatures[i].name, expected[i].name) << i;
    EXPECT_NEAR(stats.temperatures[i].celsius, expected[i].celsius, 0.001) << expected[i].id;
  }
}

// A preferences file private to one test. Each call of cache() builds a new cache over the same
// store, so whatever one sampler remembers can reach the next only through that store.
class Preferences {
 public:
  // The path is built from folder_, so folder_ has to be declared, and thereby initialised, before
  // store_.
  Preferences() : store_(std::make_unique<core::Preferences>(folder_ / "preferences.json")) {}
  core::Preferences& store() { return *store_; }
  SensorKeyCache cache() { return SensorKeyCache(*store_); }

 private:
  const testing::TestFolder folder_;  // outlives the store kept in it
  std::unique_ptr<core::Preferences> store_;
};

TEST(SensorSampler, ALaptop) {
  testing::LogCapture log("sensors", "sampler");
  // With no processor text the chip name is taken from the fixture, and with no cache the keys
  // come from a scan. The first Bluetooth address is the fixture mouse's own in capitals, so the
  // two reports join only if letter case is ignored.
  SensorSampler sampler(std::nullopt, std::nullopt,
                        environment(fixture("laptop"), {Reading{"E4:76:84:1A:2B:3C", "Ann's Magic Mouse", 75},
                                                        Reading{"38:18:4C:00:11:22", "WH-1000XM4", 60}}));
  EXPECT_EQ(sampler.chip(), "11th Gen Intel(R) Core(TM) i7-1185G7 @ 3.00GHz");

  auto stats = sampler.read();
  ASSERT_TRUE(stats);
  // The package and four cores; the card's edge and junction (not its
  // memory); the NVMe drive's composite. The firmware zone, the ThinkPad's
  // own sensor and the Wi-Fi card count for none.
  expectTemperatures(*stats, {{"cpu", "CPU", (62 + 58 + 60 + 57 + 61) / 5.0},
                              {"gpu", "GPU", (48 + 50) / 2.0},
                              {"ssd", "SSD", 38.85}});
  EXPECT_EQ(stats->fans, (std::vector<core::FanReading>{{.id = 0, .rpm = 2650}}));
  // The mouse reported by both roads once, under its Bluetooth name with its
  // input device's level; the keyboard by its serial number; the headset
  // over Bluetooth only. The headset that tells no percent is left out.
  EXPECT_EQ(stats->peripherals, (std::vector<core::PeripheralBattery>{
                                    {"Magic Mouse", "Ann's Magic Mouse", Kind::mouse, 76},
                                    {"4A1B2C3D", "MX Keys Wireless Keyboard", Kind::keyboard, 55},
                                    {"38:18:4C:00:11:22", "WH-1000XM4", Kind::other, 60},
                                }));
  // The scan counts more keys than end up in groups: 14 here, against the 5 + 2 + 1 values
  // averaged above.
  EXPECT_EQ(count(log.lines(), R"(hwmon: 14 keys, groups ["cpu", "gpu", "ssd"])"), 1u);
  EXPECT_EQ(count(log.lines(), unavailable), 0u);
}

TEST(SensorSampler, ADesktopWithoutFans) {
  testing::LogCapture log("sensors", "sampler");
  SensorSampler sampler(std::nullopt, std::nullopt, environment(fixture("desktop")));
  // The processor values expected below sum to 175.75, so their mean is about 58.583.
  auto stats = sampler.read();
  ASSERT_TRUE(stats);
  // The control temperature counts here: this processor gives no separate
  // die temperature. The NVMe drive is preferred over the SATA drive.
  expectTemperatures(*stats, {{"cpu", "CPU", (61.25 + 58 + 56.5) / 3}, {"gpu", "GPU", 45}, {"ssd", "SSD", 41.85}});
  // An empty fan list alone doesn't mean the monitors are unavailable; the log check below tells
  // the two apart.
  EXPECT_TRUE(stats->fans.empty());
  EXPECT_TRUE(stats->peripherals.empty());
  EXPECT_EQ(count(log.lines(), unavailable), 0u);
}

TEST(SensorSampler, WithoutProcessorSensorsTheControllerIsUnavailableSaidOnce) {
  testing::LogCapture log("sensors", "sampler");
  SensorSampler sampler(std::nullopt, std::nullopt, environment(fixture("virtual-machine")));
  // Two reads of one sampler: both succeed with empty lists rather than no value, and the message
  // is logged for the first alone.
  for (int i = 0; i < 2; ++i) {
    auto stats = sampler.read();
    ASSERT_TRUE(stats);
    EXPECT_TRUE(stats->temperatures.empty());
    EXPECT_TRUE(stats->fans.empty());
  }
  EXPECT_EQ(count(log.lines(), unavailable), 1u);
}

TEST(SensorSampler, TheProcessorsThermalZoneStandsInWhenTheControllerHasNoProcessorTemperature) {
  testing::SensorTree tree;
  // This monitor offers a fan but no temperature, so fans can be read while the processor
  // temperature has to come from a thermal zone.
  tree.monitor(1, "platform/thinkpad_hwmon/hwmon", "thinkpad", {{"fan1_input", "1900"}});
  // A decoy: if this zone were averaged with the processor's, the result would be (45 + 63) / 2 =
  // 54 instead of 63.
  tree.zone(0, "acpitz", "45000");
  tree.zone(1, "x86_pkg_temp", "63000");
  tree.monitor(2, "pci0000:00/0000:00:1d.0/0000:04:00.0/nvme/nvme0", "nvme",
               {{"temp1_label", "Composite"}, {"temp1_input", "40000"}});
  SensorSampler sampler(std::nullopt, std::nullopt, environment(tree.roots()));
  auto stats = sampler.read();
  ASSERT_TRUE(stats);
  expectTemperatures(*stats, {{"cpu", "CPU", 63}, {"ssd", "SSD", 40}});  // the stand-in comes first
  EXPECT_EQ(stats->fans.size(), 1u);

  // Board-style processor zones; an implausible zone gives nothing.
  testing::SensorTree board;
  board.monitor(0, "platform/pwm-fan/hwmon", "pwmfan", {{"fan1_input", "3000"}});
  // Both processor zones are averaged, (51 + 53) / 2 = 52, while the gpu zone adds no reading of
  // its own.
  board.zone(0, "cpu-thermal", "51000");
  board.zone(1, "cpu1-thermal", "53000");
  board.zone(2, "gpu-thermal", "47000");
  SensorSampler boardSampler(std::nullopt, std::nullopt, environment(board.roots()));
  expectTemperatures(*boardSampler.read(), {{"cpu", "CPU", 52}});

  // The same sampler must notice the new contents, so zones are read afresh on each call.
  // Plausibility has to be judged per zone: averaging 0 and 150 first would give a believable 75.
  board.write("sys/devices/virtual/thermal/thermal_zone0/temp", "0\n");
  board.write("sys/devices/virtual/thermal/thermal_zone1/temp", "150000\n");
  expectTemperatures(*boardSampler.read(), {});
}

TEST(SensorSampler, AtMostEightFansWithTheirLimits) {
  testing::SensorTree tree;
  tree.monitor(0, "pci0000:00/0000:00:18.3/hwmon", "k10temp", {{"temp1_label", "Tctl"}, {"temp1_input", "50000"}});
  std::map<std::string, std::string> fans;
  // Ten fans with speeds 1001 to 1010, so a speed tells which file it came from.
  for (int i = 1; i <= 10; ++i) fans["fan" + std::to_string(i) + "_input"] = std::to_string(1000 + i);
  fans["fan1_min"] = "300";
  fans["fan1_max"] = "2000";
  fans["fan2_input"] = "-5";     // a driver's nonsense
  fans["fan3_input"] = "stall";  // unreadable
  tree.monitor(1, "platform/nct6775.656/hwmon", "nct6798", fans);

  SensorSampler sampler(std::nullopt, std::nullopt, environment(tree.roots()));
  auto stats = sampler.read();
  ASSERT_TRUE(stats);
  // Has to be an ASSERT, as the checks below index up to 7.
  ASSERT_EQ(stats->fans.size(), 8u);
  EXPECT_EQ(stats->fans[0], (core::FanReading{.id = 0, .rpm = 1001, .minRPM = 300, .maxRPM = 2000}));
  // Negative and unreadable speeds become 0, but the fan keeps its place, so the ids of later fans
  // don't shift.
  EXPECT_EQ(stats->fans[1], (core::FanReading{.id = 1, .rpm = 0}));
  EXPECT_EQ(stats->fans[2], (core::FanReading{.id = 2, .rpm = 0}));
  // Fans go in numeric order: fan8 is the eighth, and fan9 and fan10 are dropped. Sorted as text,
  // fan10_input would come before fan1_input and push the others along.
  EXPECT_EQ(stats->fans[7], (core::FanReading{.id = 7, .rpm = 1008}));

  // Speeds are read on every call; the limits at discovery only.
  tree.write("sys/devices/platform/nct6775.656/hwmon/hwmon1/fan1_input", "1500\n");
  tree.write("sys/devices/platform/nct6775.656/hwmon/hwmon1/fan1_max", "9000\n");
  // The speed follows its file to 1500, while the maximum stays 2000 although the file now says
  // 9000.
  EXPECT_EQ(sampler.read()->fans[0], (core::FanReading{.id = 0, .rpm = 1500, .minRPM = 300, .maxRPM = 2000}));
}

TEST(SensorSampler, TheKeyCacheSparesTheScanOnTheNextLaunch) {
  Preferences preferences;
  testing::LogCapture log("sensors", "sampler");
  const SensorSampler::Environment env = environment(fixture("laptop"));

  // The sampler is a temporary, gone at the end of the statement, so the next one can't profit
  // from its memory.
  auto first = SensorSampler(std::nullopt, preferences.cache(), env).read();
  EXPECT_EQ(count(log.lines(), R"(hwmon: 14 keys, groups ["cpu", "gpu", "ssd"])"), 1u);
  // The identity must match what the sampler derives from the fixture; its last part is the chip
  // name the laptop test expects.
  const SensorKeyCache::Identity identity{"20XW0026GE", "6.1.0-18-amd64",
                                          "11th Gen Intel(R) Core(TM) i7-1185G7 @ 3.00GHz"};
  auto stored = preferences.cache().groups(identity);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), 3u);

  auto second = SensorSampler(std::nullopt, preferences.cache(), env).read();
  EXPECT_EQ(count(log.lines(), R"(hwmon: cached groups ["cpu", "gpu", "ssd"])"), 1u);
  // The capture keeps lines from the whole test, so a count still at one proves that the second
  // sampler didn't scan.
  EXPECT_EQ(count(log.lines(), R"(hwmon: 14 keys, groups ["cpu", "gpu", "ssd"])"), 1u);  // no second scan
  EXPECT_EQ(second, first);

  // Another processor text is another identity: scanned again.
  SensorSampler(std::string("Intel(R) Core(TM) i7-1185G7"), preferences.cache(), env).read();
  EXPECT_EQ(count(log.lines(), R"(hwmon: 14 keys, groups ["cpu", "gpu", "ssd"])"), 2u);
}

TEST(SensorSampler, CachedKeysThatNoLongerReadAreScannedAgainOnce) {
  Preferences preferences;
  testing::LogCapture log("sensors", "sampler");
  const SensorKeyCache::Identity identity{"20XW0026GE", "6.1.0-18-amd64", "test"};
  // Remembered from before a drive was swapped: nvme1 is now nvme0.
  preferences.cache().store({{"cpu", "CPU", {"coretemp/coretemp.0/Core 0", "coretemp/coretemp.0/Package id 0"}},
                             {"ssd", "SSD", {"nvme/nvme1/Composite"}}},
                            identity);
  // The text "test" matches the last part of the identity above, which makes the stored groups a
  // hit. One failing key, the drive's, is enough to discard them all, including the processor keys
  // that still read.
  SensorSampler sampler(std::string("test"), preferences.cache(), environment(fixture("laptop")));

  auto stats = sampler.read();
  ASSERT_TRUE(stats);
  // The answer is that of a full second read with the new groups.
  expectTemperatures(*stats, {{"cpu", "CPU", 59.6}, {"gpu", "GPU", 49}, {"ssd", "SSD", 38.85}});
  // The processor value above is the mean of all five sensors, 298 / 5 = 59.6, not of the two
  // cached keys, and the gpu group appears although it was never cached.
  EXPECT_EQ(stats->fans.size(), 1u);
  auto lines = log.lines();
  EXPECT_EQ(lines, (std::vector<std::string>{R"(hwmon: cached groups ["cpu", "ssd"])",
                                             "Cached hwmon keys didn't all read; discovering again",
                                             R"(hwmon: 14 keys, groups ["cpu", "gpu", "ssd"])"}));
  EXPECT_EQ(preferences.cache().groups(identity)->size(), 3u);  // stored anew

  sampler.read();
  // The replaced groups all read, so a further call neither scans nor logs.
  EXPECT_EQ(log.lines().size(), lines.size());  // nothing more
}

TEST(SensorSampler, CachedGroupsThatReadAreKeptEvenWithoutAPlausibleValue) {
  Preferences preferences;
  testing::LogCapture log("sensors", "sampler");
  testing::SensorTree tree;
  tree.monitor(0, "platform/coretemp.0/hwmon", "coretemp",
               {{"temp1_label", "Package id 0"}, {"temp1_input", "200000"}, {"temp2_label", "Core 0"},
                {"temp2_input", "50000"}});
  const SensorKeyCache::Identity identity{"", "", "test"};

  // Out of range, yet read: no scan, and no reading.
  preferences.cache().store({{"cpu", "CPU", {"coretemp/coretemp.0/Package id 0"}}}, identity);
  // The cached key reads as 200 degrees, which is dropped as implausible. Core 0 holds a usable 50
  // degrees but isn't in the cached group, so an empty result shows that no scan went looking for
  // it.
  auto stats = SensorSampler(std::string("test"), preferences.cache(), environment(tree.roots())).read();
  EXPECT_TRUE(stats->temperatures.empty());

  // An empty list is used as it is until the identity changes.
  preferences.cache().store({}, identity);
  stats = SensorSampler(std::string("test"), preferences.cache(), environment(tree.roots())).read();
  EXPECT_TRUE(stats->temperatures.empty());

  EXPECT_EQ(count(log.lines(), "Cached hwmon keys didn't all read; discovering again"), 0u);
  // A stored empty list counts as a hit, unlike having nothing stored, which leads to a scan.
  EXPECT_EQ(count(log.lines(), "hwmon: cached groups []"), 1u);
}

TEST(SensorSampler, BluetoothIsAskedAtMostOnceAMinute) {
  // The starting time is arbitrary. Both lambdas capture by reference, so moving this variable
  // moves the sampler's clock, and it must outlive the sampler.
  auto now = core::ContinuousClock::time_point(std::chrono::hours(5));
  int asked = 0;
  SensorSampler::Environment env = environment(fixture("virtual-machine"));
  env.clock = [&] { return now; };
  env.bluetooth = [&] {
    ++asked;
    return std::vector<Reading>{Reading{"38:18:4C:00:11:22", "WH-1000XM4", std::nullopt, 40, 60, 90}};
  };
  testing::LogCapture log("sensors", "sampler");
  SensorSampler sampler(std::string("test"), std::nullopt, env);

  EXPECT_EQ(sampler.batteries(),
            (std::vector<core::PeripheralBattery>{{"38:18:4C:00:11:22", "WH-1000XM4", Kind::other, 40}}));
  // At 59 seconds the earlier answer is reused; the further second makes exactly 60, which is
  // already enough to ask again.
  now += std::chrono::seconds(59);
  sampler.batteries();
  EXPECT_EQ(asked, 1);
  now += std::chrono::seconds(1);
  sampler.batteries();
  EXPECT_EQ(asked, 2);
  // The accessory batteries alone never open the controller.
  EXPECT_EQ(count(log.lines(), unavailable), 0u);
}

TEST(SensorSampler, ABluetoothDevicesLevel) {
  struct Case {
    Reading reading;
    double percent;
  } cases[] = {
      {{"a", "AirPods Pro", 70, 40, 60, 90}, 70},
      {{"a", "AirPods Pro", std::nullopt, 40, 60, 90}, 40},
      {{"a", "AirPods Pro", std::nullopt, std::nullopt, 60, 90}, 60},
      {{"a", "AirPods Pro", std::nullopt, 35, std::nullopt, std::nullopt}, 35},
      {{"a", "AirPods Pro", std::nullopt, std::nullopt, std::nullopt, 80}, 80},
      {{"a", "AirPods Pro", std::nullopt, std::nullopt, std::nullopt, std::nullopt}, 0},
  };
  // In these rows the result is the first level present in field order: 70 wins over the rest, 40
  // over 60 and 90, and 0 stands for no level at all.
  for (const auto& c : cases)
    EXPECT_EQ(SensorSampler::bluetoothBattery(c.reading),
              (core::PeripheralBattery{"a", "AirPods Pro", Kind::airPods, c.percent}))
        << c.percent;
}

TEST(SensorSampler, InputDevicesBatteries) {
  // Needs no sampler. The text beside each battery is the address by which the mouse can be
  // matched to its Bluetooth report; the keyboard has none.
  auto readings = SensorSampler::hidPeripherals(fixture("laptop"));
  // The machine's own battery and the headset without a percent are left
  // out; a device without a serial number goes by its product name.
  EXPECT_EQ(readings, (std::vector<core::PeripheralMerge::HIDReading>{
                          {{"Magic Mouse", "Magic Mouse", Kind::mouse, 76}, "e4:76:84:1a:2b:3c"},
                          {{"4A1B2C3D", "MX Keys Wireless Keyboard", Kind::keyboard, 55}, std::nullopt},
                      }));
  EXPECT_TRUE(SensorSampler::hidPeripherals(fixture("desktop")).empty());
}

TEST(SensorSampler, LiveRead) {
  const platform::SystemRoots live;
  std::error_code error;
  // The error_code overload returns false instead of throwing when the folder can't be examined,
  // so the test is skipped rather than failed.
  if (!fs::is_directory(live.sys / "class/hwmon", error))
    GTEST_SKIP() << "This machine publishes no hardware monitors (/sys/class/hwmon is missing), "
                    "as in most containers and virtual machines";

  SensorSampler sampler(std::nullopt, std::nullopt, environment(live));
  auto stats = sampler.read();
  ASSERT_TRUE(stats);
  // The machine's hardware is unknown, so only rules that hold on any machine are checked, and
  // empty lists pass. An insert that adds nothing exposes a repeated id.
  std::set<std::string> ids;
  for (const auto& reading : stats->temperatures) {
    EXPECT_TRUE(ids.insert(reading.id).second) << reading.id;
    EXPECT_TRUE(reading.id == "cpu" || reading.id == "gpu" || reading.id == "battery" || reading.id == "ssd");
    EXPECT_GE(reading.celsius, SensorKeys::plausibleMinimum);
    EXPECT_LE(reading.celsius, SensorKeys::plausibleMaximum);
  }
  EXPECT_LE(stats->fans.size(), static_cast<std::size_t>(SensorSampler::maxFans));
  for (std::size_t i = 0; i < stats->fans.size(); ++i) {
    // Ids are positions in the list, without gaps.
    EXPECT_EQ(stats->fans[i].id, static_cast<std::int64_t>(i));
    EXPECT_GE(stats->fans[i].rpm, 0);
  }
}

}  // namespace sensor_sampler_tests
}  // namespace ombrelith::sensors
