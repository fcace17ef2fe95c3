/*
 * Checks how simulators and emulators are read from their folders, joined with their running
 * processes, judged as left running, and sorted. The rule tests pass text and values straight in,
 * while the live tests write a temporary home folder and a fake process tree and read both through
 * one source. Folder sizes come from a callback that records its calls, so the tests can tell when
 * measuring took place. The simulated source is checked against fixed sample values.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "FakeProcessTree.h"
#include "Projects/DevDevices.h"
#include "Testing/RecordChecks.h"
#include "Testing/TestFolder.h"

namespace ombrelith::projects {
namespace dev_devices_tests {

using testing::FakeProcess;
using testing::FakeProcessTree;
using Platform = DevDevice::Platform;

// Wraps bare keys and values into a whole XML property list, so a test writes only the entries it
// is about.
std::string devicePlist(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + std::string(body) +
         "</dict></plist>\n";
}

// The word after the last dot holds the platform, then the version with dashes for dots:
// "xrOS-2-0" becomes visionOS 2.0. Without a version the platform's name stands alone, and a
// platform that is not a device kind gives nothing.
TEST(DevDeviceRules, RuntimeIdentifiers) {
  using Answer = std::optional<std::pair<Platform, std::string>>;
  const std::vector<std::pair<std::string, Answer>> cases = {
      {"com.apple.CoreSimulator.SimRuntime.iOS-17-2", Answer{{Platform::iOS, "iOS 17.2"}}},
      {"com.apple.CoreSimulator.SimRuntime.xrOS-2-0", Answer{{Platform::visionOS, "visionOS 2.0"}}},
      {"com.apple.CoreSimulator.SimRuntime.watchOS-26-0", Answer{{Platform::watchOS, "watchOS 26.0"}}},
      {"com.apple.CoreSimulator.SimRuntime.iOS", Answer{{Platform::iOS, "iOS"}}},
      {"com.apple.CoreSimulator.SimRuntime.macOS-15-0", std::nullopt},
      {"...", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [identifier, expected] : cases)
    EXPECT_EQ(DevDeviceRules::runtime(identifier), expected) << identifier;
}

TEST(DevDeviceRules, SimulatorFromItsDescription) {
  const std::string folder = "/d/ABC";
  auto device = DevDeviceRules::simulator(
      devicePlist("<key>UDID</key><string>ABC</string><key>name</key><string>Vision Pro</string>"
                  "<key>runtime</key><string>com.apple.CoreSimulator.SimRuntime.xrOS-2-0</string>"
                  "<key>lastBootedAt</key><date>2024-01-01T00:00:00Z</date>"),
      folder);
  ASSERT_TRUE(device);
  EXPECT_EQ(device->platform, Platform::visionOS);
  EXPECT_EQ(device->runtime, "visionOS 2.0");
  // 1704067200 is 2024-01-01T00:00:00Z, the date written in the description.
  EXPECT_EQ(device->lastUsed, core::ReferenceClock::fromUnixSeconds(1704067200));  // the boot date stands in
  EXPECT_EQ(device->folder, folder);
  EXPECT_FALSE(device->isRunning());

  auto plain = DevDeviceRules::simulator(
      devicePlist("<key>UDID</key><string>A</string><key>name</key><string>P</string>"
                  "<key>runtime</key><string>com.apple.CoreSimulator.SimRuntime.Foo-1</string>"),
      folder);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->platform, Platform::iOS);  // an unknown platform word
  EXPECT_FALSE(plain->runtime);
  EXPECT_FALSE(plain->lastUsed);

  // Four descriptions give no device: one marked deleted, one without a name, one whose UDID is a
  // number instead of text, and one that is no property list.
  EXPECT_FALSE(DevDeviceRules::simulator(
      devicePlist("<key>UDID</key><string>A</string><key>name</key><string>P</string><key>isDeleted</key><true/>"),
      folder));
  EXPECT_FALSE(DevDeviceRules::simulator(devicePlist("<key>UDID</key><string>A</string>"), folder));
  EXPECT_FALSE(DevDeviceRules::simulator(devicePlist("<key>UDID</key><integer>1</integer><key>name</key><string>P"
                                                     "</string>"),
                                         folder));
  EXPECT_FALSE(DevDeviceRules::simulator("not a property list", folder));
}

TEST(DevDeviceRules, KeyValueText) {
  // Lines may end in CRLF, a vertical tab or U+2028, and spaces and tabs around keys and values
  // are cut. The literal has to be split after \xa8: the next letter, a, is a hex digit and would
  // otherwise be read as part of the escape.
  auto values = DevDeviceRules::parseINI(
      "path = /home/u/.android/avd/P.avd\r\n"
      "noseparator\n=novalue\nempty=\n\tkey\t=\tv1 \x0b"
      "key=v2\xe2\x80\xa8"
      "a==b\n#comment=kept\n=x=y\n");
  // Lines lacking a key or a value leave no entry, so "noseparator", "=novalue" and "empty="
  // vanish. Leading separators are skipped, which turns "=x=y" into x and y, while in "a==b" the
  // second one stays with the value.
  const std::map<std::string, std::string> expected = {{"path", "/home/u/.android/avd/P.avd"},
                                                       {"key", "v2"},  // a later value replaces
                                                       {"a", "=b"},
                                                       {"#comment", "kept"},
                                                       {"x", "y"}};
  EXPECT_EQ(values, expected);
}

TEST(DevDeviceRules, EmulatorRuntimeAndName) {
  // A known API level gives its Android version, and an unknown one such as 37 is shown as the
  // level itself. The level must be plain digits that fit an integer: a word, a plus sign, twenty
  // nines or nothing at all gives no runtime.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"system-images/android-35/google_apis/arm64-v8a/", "Android 15"},
      {"system-images/android-32/default/x86_64/", "Android 12L"},
      {"system-images/android-37/google_apis/x86_64/", "API 37"},
      {"system-images/android-Baklava/google_apis/x86_64/", std::nullopt},
      {"system-images/android-+35/x/", std::nullopt},
      {"system-images/android-99999999999999999999/x/", std::nullopt},
      {"system-images/android-/x/", std::nullopt},
  };
  for (const auto& [sysdir, expected] : cases)
    EXPECT_EQ(DevDeviceRules::emulator("P", {{"image.sysdir.1", sysdir}}, "/f").runtime, expected) << sysdir;

  auto unnamed = DevDeviceRules::emulator("Pixel_9_API_35", {}, "/f");
  // With no display name in the settings, the name is taken from the id, with spaces for
  // underscores.
  EXPECT_EQ(unnamed.name, "Pixel 9 API 35");
  EXPECT_EQ(unnamed.platform, Platform::android);
  EXPECT_FALSE(unnamed.runtime);
  EXPECT_EQ(DevDeviceRules::emulator("P", {{"avd.ini.displayname", "My Phone"}}, "/f").name, "My Phone");
  EXPECT_FALSE(unnamed.shutdownCommand());
}

TEST(DevDeviceRules, ProcessTreesAreBreadthFirstAndEndOnLoops) {
  // Each pair is a pid and its parent. 30 and 31 name each other as parent, a loop that would
  // never end if visited pids were not remembered.
  const std::vector<std::pair<std::int32_t, std::int32_t>> links = {{10, 1}, {11, 10}, {12, 10}, {13, 11},
                                                                    {20, 1}, {21, 20}, {30, 31}, {31, 30}};
  EXPECT_EQ(DevDeviceRules::processTree({10}, links), (std::vector<std::int32_t>{10, 11, 12, 13}));
  // Roots come first in the order given, the repeated 20 only once. Then follow their children,
  // 21, 11 and 12, and last the grandchild 13.
  EXPECT_EQ(DevDeviceRules::processTree({20, 10, 20}, links), (std::vector<std::int32_t>{20, 10, 21, 11, 12, 13}));
  EXPECT_EQ(DevDeviceRules::processTree({30}, links), (std::vector<std::int32_t>{30, 31}));
}

TEST(DevDevice, LeftRunningAndOrder) {
  const auto now = core::dateFromReference(1'000'000);
  // Despite the name, this gives a date before now: after(540) is nine minutes ago.
  auto after = [&](double seconds) { return now - core::ReferenceClock::duration(seconds); };
  DevDevice simulator;
  simulator.pids = {5};
  simulator.startedAt = after(540);
  EXPECT_FALSE(simulator.isLeftRunning(std::nullopt, false, now, 60));  // 9 minutes
  simulator.startedAt = after(600);
  // Ten minutes is the limit, and reaching it exactly is enough.
  EXPECT_TRUE(simulator.isLeftRunning(std::nullopt, false, now, 60));
  EXPECT_FALSE(simulator.isLeftRunning(std::nullopt, true, now, 60));  // the app is open: the idle rule

  DevDevice emulator;
  emulator.platform = Platform::android;
  emulator.pids = {6};
  emulator.startedAt = after(7'200);
  emulator.cpuSeconds = 11;
  // The first argument is an earlier CPU reading and the last the seconds since then: (11 − 10.5)
  // / 60 is below 1 %, so the emulator counts as idle. In the next line (11 − 10) / 100 is exactly
  // 1 %, which no longer does.
  EXPECT_TRUE(emulator.isLeftRunning(10.5, false, now, 60));   // 0.83 %
  EXPECT_FALSE(emulator.isLeftRunning(10, false, now, 100));   // 1 %
  EXPECT_FALSE(emulator.isLeftRunning(12.0, false, now, 60));  // counter went back
  // Without an earlier reading, or with no time passed, there is no rate to judge, so the answer
  // is no.
  EXPECT_FALSE(emulator.isLeftRunning(std::nullopt, false, now, 60));
  EXPECT_FALSE(emulator.isLeftRunning(10.0, false, now, 0));
  emulator.pids.clear();
  EXPECT_FALSE(emulator.isLeftRunning(10.0, false, now, 60));

  DevDevice a, b, c, running;
  a.name = "A";
  b.name = "B";
  c.name = "C";
  c.lastUsed = after(10);
  running.name = "Z";
  running.pids = {1};
  // Given out of order on purpose. Running devices come first, then those with a last use, and the
  // undated ones follow by name.
  std::vector<DevDevice> devices = {b, c, a, running};
  std::sort(devices.begin(), devices.end(), DevDeviceRules::precedes);
  EXPECT_EQ(devices[0].name, "Z");
  EXPECT_EQ(devices[1].name, "C");
  EXPECT_EQ(devices[2].name, "A");
  EXPECT_EQ(devices[3].name, "B");

  DevDevice named;
  // An id with spaces or a semicolon is put in quotes, so the shell takes it as one argument. The
  // plain id further down needs none.
  named.id = "X; rm -rf ~";
  EXPECT_EQ(named.shutdownCommand(), "xcrun simctl shutdown 'X; rm -rf ~'");
  named.id = "8F1C2D3E-0000-4000-8000-000000000001";
  EXPECT_EQ(named.deleteCommand(), "xcrun simctl delete 8F1C2D3E-0000-4000-8000-000000000001");
  testing::expectEveryFieldCounts(
      DevDevice{"i", "n", Platform::iOS, "r", "/f", 1, core::Date{}, {1}, 1, 1, core::Date{}});
}

TEST(LiveDevDevices, ReadsDevicesWithTheirProcessesAndSizes) {
  testing::TestFolder home;
  const std::string avd = (home / ".android/avd").string();
  // The path sends the reader to a folder other than the one beside the .ini file, so a guess from
  // the file's name would miss the settings.
  home.write(".android/avd/Pixel_9.ini", "avd.ini.encoding=UTF-8\npath=" + avd + "/elsewhere/Pixel_9.avd\n");
  home.write(".android/avd/elsewhere/Pixel_9.avd/config.ini",
             "image.sysdir.1=system-images/android-35/google_apis/x86_64/\navd.ini.displayname=Pixel 9\n");
  home.write(".android/avd/Relative.ini", "path=Relative.avd\n");  // a relative path is ignored
  home.write(".android/avd/Relative.avd/config.ini", "image.sysdir.1=system-images/android-37/x/\n");
  std::filesystem::create_directories(home / ".android/avd/Bare.avd");  // no config: named after its folder
  const std::string devices = (home / "Library/Developer/CoreSimulator/Devices").string();
  home.write("Library/Developer/CoreSimulator/Devices/UD-1/device.plist",
             devicePlist("<key>UDID</key><string>UD-1</string><key>name</key><string>iPhone</string>"
                         "<key>lastUsedAt</key><date>2020-01-01T00:00:00Z</date>"));
  // A description cut short yields no device and does not stop the others from being read.
  home.write("Library/Developer/CoreSimulator/Devices/broken/device.plist", "<plist><dict>");

  FakeProcessTree tree;
  // Linux keeps at most 15 characters of a process name, so the short form stands here and the
  // full name is in the arguments. "-avd" ties the process to its device.
  auto qemu = testing::fakeProcess(300, "qemu-system-x86", 200, {"qemu-system-x86_64", "-avd", "Pixel_9", "-no-window"});
  qemu.exe = "/opt/android/emulator/qemu/linux-x86_64/qemu-system-x86_64";
  qemu.rssAnonKB = 2048;
  qemu.userTicks = 300;
  tree.add(qemu);
  // A child of the emulator, which names no device itself and is counted through its parent.
  auto helper = testing::fakeProcess(301, "crashpad", 300);
  helper.rssAnonKB = 1024;
  helper.userTicks = 50;
  tree.add(helper);
  // Names a device that has no folder, so its pid must not turn up in the reading.
  tree.add(testing::fakeProcess(400, "qemu-system-x86", 1, {"qemu-system-x86_64", "-avd", "Other"}));
  // A simulator is matched through the device folder in its process's arguments.
  tree.add(testing::fakeProcess(500, "launchd_sim", 1, {"launchd_sim", devices + "/UD-1/data/var/run/launchd_bootstrap"}));
  tree.add(testing::fakeProcess(600, "Simulator", 1));

  // Filled through a reference in the callback below, so it has to outlive the source.
  std::vector<std::string> measured;
  LiveDevDevices source(
      home.path().string(),
      [&](const std::string& folder) {
        measured.push_back(folder);
        return std::optional<std::uint64_t>(7);
      },
      ProcessInspector(tree.roots()));

  // The reading without sizes goes first, while the list is still empty, to show that no folder is
  // measured unless asked.
  auto unmeasured = source.reading(false);
  EXPECT_TRUE(measured.empty());
  auto reading = source.reading(true);
  EXPECT_TRUE(reading.simulatorAppOpen);
  ASSERT_EQ(reading.devices.size(), 4u);
  const auto& pixel = reading.devices[0];  // running first
  EXPECT_EQ(pixel.id, "Pixel_9");
  EXPECT_EQ(pixel.name, "Pixel 9");
  EXPECT_EQ(pixel.runtime, "Android 15");
  EXPECT_EQ(pixel.folder, avd + "/elsewhere/Pixel_9.avd");
  EXPECT_EQ(pixel.pids, (std::vector<std::int32_t>{300, 301}));
  // 2048 KB of the emulator and 1024 KB of its helper.
  EXPECT_EQ(pixel.memoryBytes, 3072u * 1024);
  // 300 and 50 ticks make 350, which is 3.5 seconds at 100 ticks a second.
  EXPECT_DOUBLE_EQ(pixel.cpuSeconds, 3.5);
  EXPECT_TRUE(pixel.startedAt);
  EXPECT_EQ(pixel.sizeBytes, 7u);
  const auto& iphone = reading.devices[1];
  EXPECT_EQ(iphone.id, "UD-1");
  EXPECT_EQ(iphone.pids, std::vector<std::int32_t>{500});
  EXPECT_EQ(iphone.folder, devices + "/UD-1");
  // The stopped emulators, both with today's folder dates, by name.
  EXPECT_EQ(reading.devices[2].name, "Bare");
  EXPECT_FALSE(reading.devices[2].runtime);
  EXPECT_TRUE(reading.devices[2].lastUsed);
  EXPECT_EQ(reading.devices[3].name, "Relative");
  EXPECT_EQ(reading.devices[3].folder, avd + "/Relative.avd");
  EXPECT_EQ(reading.devices[3].runtime, "API 37");
  // One measurement for each device, the stopped ones included.
  EXPECT_EQ(measured.size(), 4u);
  EXPECT_EQ(unmeasured.devices.size(), 4u);
  EXPECT_FALSE(unmeasured.devices[0].sizeBytes);
}

// The Simulator process is in the tree, yet the reading equals an empty one, so its app is not
// reported open when there is no device. The empty size callback is never needed here.
TEST(LiveDevDevices, NoDevicesReadsNoProcesses) {
  testing::TestFolder home;
  FakeProcessTree tree;
  tree.add(testing::fakeProcess(600, "Simulator", 1));
  auto reading = LiveDevDevices(home.path().string(), {}, ProcessInspector(tree.roots())).reading(true);
  EXPECT_EQ(reading, DevDeviceReading{});
}

TEST(SimulatedDevDevices, SampleDevicesSizedOnlyWhenAsked) {
  const auto now = core::dateFromReference(900'000'000);
  auto reading = SimulatedDevDevices(now).reading(true);
  ASSERT_EQ(reading.devices.size(), 4u);
  for (const auto& device : reading.devices) {
    EXPECT_EQ(device.platform, DevDevice::Platform::android);
    EXPECT_TRUE(device.folder.starts_with("/home/demo/.android/avd/")) << device.folder;
  }
  EXPECT_FALSE(reading.simulatorAppOpen);
  EXPECT_EQ(reading.devices[0].pids.size(), 13u);
  EXPECT_EQ(reading.devices[0].sizeBytes, 9'800'000'000u);
  // 345,600 seconds are four days.
  EXPECT_EQ(reading.devices[1].lastUsed, core::dateFromReference(900'000'000 - 345'600));
  EXPECT_FALSE(reading.devices[3].lastUsed);
  // The same sample without sizes leaves the field empty instead of giving zero.
  EXPECT_FALSE(SimulatedDevDevices(now).reading(false).devices[0].sizeBytes);
}

}  // namespace dev_devices_tests
}  // namespace ombrelith::projects
