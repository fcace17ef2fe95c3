/*
 * Checks how fan channels are found in a hwmon tree and how their speeds are read, against a
 * temporary folder that stands in for the system root. Each test lays out its own files and links
 * through the fixture. Reading takes two steps: fanChannels lists the channels with the paths of
 * their files, and readRPM then opens one such path, so a missing or unreadable figure shows up
 * only in the second step.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/HwmonFans.h"
#include "Testing/TestFolder.h"

namespace ombrelith::platform {
namespace hwmon_fans_tests {

namespace fs = std::filesystem;

class HwmonFans : public ::testing::Test {
 protected:
  // An ofstream does not create folders, so the parents are made first. The stream is a temporary
  // that closes at the end of its statement, so the text is in the file before the caller's next
  // line reads it.
  void write(const fs::path& relative, const std::string& text) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative) << text;
  }
  // A monitor the way the kernel shows it: a class entry linking into the
  // device's folder.
  void monitor(const std::string& entry, const fs::path& deviceFolder) {
    fs::create_directories(root_ / "sys" / deviceFolder);
    fs::create_directories(root_ / "sys/class/hwmon");
    // The target is resolved from the folder holding the link: "../.." climbs from sys/class/hwmon
    // to sys, so "devices/platform/x" leads to sys/devices/platform/x.
    fs::create_symlink(fs::path("../..") / deviceFolder, root_ / "sys/class/hwmon" / entry);
  }

  // Must stay declared before root_, which is initialised from its path.
  const testing::TestFolder folder_;
  const fs::path root_ = folder_.path();
};

TEST_F(HwmonFans, FansByMonitorThenByNumberWithTheirDevices) {
  const fs::path thinkpad = "devices/platform/thinkpad_hwmon/hwmon/hwmon7";
  monitor("hwmon7", thinkpad);
  write("sys" / thinkpad / "name", "thinkpad\n");
  write("sys" / thinkpad / "fan1_input", "2650\n");
  write("sys" / thinkpad / "fan2_input", "0\n");
  write("sys" / thinkpad / "pwm1", "128\n");  // not a fan reading
  const fs::path card = "devices/pci0000:00/0000:00:01.0/0000:01:00.0/hwmon/hwmon10";
  monitor("hwmon10", card);
  write("sys" / card / "name", "amdgpu\n");
  write("sys" / card / "fan1_input", "1210\n");
  write("sys" / card / "fan1_min", "0\n");
  write("sys" / card / "fan1_max", "3300\n");
  const fs::path zone = "devices/virtual/thermal/thermal_zone0/hwmon2";  // temperatures only
  monitor("hwmon2", zone);
  write("sys" / zone / "name", "acpitz\n");
  write("sys" / zone / "temp1_input", "45000\n");

  auto fans = fanChannels(SystemRoots::under(root_));
  ASSERT_TRUE(fans);
  // Two channels come from hwmon7 and one from hwmon10; hwmon2 has only a temperature and adds
  // none.
  ASSERT_EQ(fans->size(), 3u);
  // hwmon10 after hwmon7: by number, not by text.
  EXPECT_EQ((*fans)[0].chip, "thinkpad");
  EXPECT_EQ((*fans)[0].device, "thinkpad_hwmon");
  EXPECT_EQ((*fans)[0].index, 1);
  EXPECT_EQ((*fans)[1].index, 2);
  EXPECT_EQ((*fans)[2].chip, "amdgpu");
  EXPECT_EQ((*fans)[2].device, "0000:01:00.0");

  EXPECT_EQ(readRPM((*fans)[0].input), 2650.0);
  EXPECT_EQ(readRPM((*fans)[1].input), 0.0);
  EXPECT_EQ(readRPM((*fans)[0].minimum), std::nullopt);  // the driver gives no limits
  EXPECT_EQ(readRPM((*fans)[0].maximum), std::nullopt);
  EXPECT_EQ(readRPM((*fans)[2].minimum), 0.0);
  EXPECT_EQ(readRPM((*fans)[2].maximum), 3300.0);
}

TEST_F(HwmonFans, NoClassFolderMeansNoFacility) {
  // An absent class folder gives nullopt, while one that exists without monitors gives an empty
  // list, so callers can tell the two apart.
  EXPECT_EQ(fanChannels(SystemRoots::under(root_)), std::nullopt);
  fs::create_directories(root_ / "sys/class/hwmon");
  EXPECT_EQ(fanChannels(SystemRoots::under(root_)), std::vector<FanChannel>{});
}

TEST_F(HwmonFans, SpeedsAreWholeNumbers) {
  struct Case {
    const char* text;
    std::optional<double> rpm;
  } cases[] = {{"2650\n", 2650.0}, {"0", 0.0}, {"", std::nullopt}, {"12.5\n", std::nullopt}, {"fast\n", std::nullopt}};
  for (const auto& c : cases) {
    write("value", c.text);
    EXPECT_EQ(readRPM(root_ / "value"), c.rpm) << c.text;
  }
  EXPECT_EQ(readRPM(root_ / "missing"), std::nullopt);
}

TEST_F(HwmonFans, DeviceNames) {
  monitor("hwmon1", "devices/pci0000:00/0000:00:06.0/0000:02:00.0/nvme/nvme0/hwmon1");  // no "hwmon" folder
  monitor("hwmon3", "devices/platform/coretemp.0/hwmon/hwmon3");
  fs::create_directories(root_ / "sys/class/hwmon/hwmon9");  // a plain folder
  fs::create_symlink("../../devices/gone/hwmon/hwmon5", root_ / "sys/class/hwmon/hwmon5");  // dangling
  const fs::path hwmon = root_ / "sys/class/hwmon";
  // The device is the folder above the monitor's, skipping a folder called "hwmon" in between:
  // nvme0/hwmon1 gives nvme0, and coretemp.0/hwmon/hwmon3 gives coretemp.0.
  EXPECT_EQ(hwmonDeviceName(hwmon / "hwmon1"), "nvme0");
  EXPECT_EQ(hwmonDeviceName(hwmon / "hwmon3"), "coretemp.0");
  // Without a link that resolves, the entry's own name is the answer.
  EXPECT_EQ(hwmonDeviceName(hwmon / "hwmon9"), "hwmon9");
  EXPECT_EQ(hwmonDeviceName(hwmon / "hwmon5"), "hwmon5");
}

}  // namespace hwmon_fans_tests
}  // namespace ombrelith::platform
