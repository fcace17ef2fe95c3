#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SensorFixtures.h"
#include "SensorTree.h"
#include "Sensors/SMC.h"

namespace ombrelith::sensors {
namespace smc_tests {

namespace fs = std::filesystem;

TEST(SMC, ALaptopsMonitors) {
  auto smc = SMC::open(fixture("laptop"));
  ASSERT_TRUE(smc);
  // In the monitors' order; the thermal zones are not the controller's, and
  // the battery's monitor has no temperature.
  EXPECT_EQ(smc->allKeys(), (std::vector<std::string>{
                                "acpitz/thermal_zone0/temp1",
                                "thinkpad/thinkpad_hwmon/temp1",
                                "nvme/nvme0/Composite",
                                "nvme/nvme0/Sensor 1",
                                "nvme/nvme0/Sensor 2",
                                "coretemp/coretemp.0/Package id 0",
                                "coretemp/coretemp.0/Core 0",
                                "coretemp/coretemp.0/Core 1",
                                "coretemp/coretemp.0/Core 2",
                                "coretemp/coretemp.0/Core 3",
                                "amdgpu/0000:03:00.0/edge",
                                "amdgpu/0000:03:00.0/junction",
                                "amdgpu/0000:03:00.0/mem",
                                "iwlwifi_1/phy0/temp1",
                            }));
  EXPECT_EQ(smc->read("coretemp/coretemp.0/Package id 0"), 62.0);
  EXPECT_EQ(smc->read("nvme/nvme0/Composite"), 38.85);
  EXPECT_EQ(smc->read("coretemp/coretemp.0/Core 9"), std::nullopt);
  EXPECT_EQ(smc->read("x86_pkg_temp"), std::nullopt);

  // One ThinkPad fan, without limits.
  EXPECT_EQ(smc->read("FNum"), 1.0);
  EXPECT_EQ(smc->read("F0Ac"), 2650.0);
  EXPECT_EQ(smc->read("F0Mn"), std::nullopt);
  EXPECT_EQ(smc->read("F0Mx"), std::nullopt);
  for (const char* key : {"F1Ac", "F0Xx", "F", "FxAc", "F-1Ac"}) EXPECT_EQ(smc->read(key), std::nullopt) << key;
}

TEST(SMC, OpensWithAProcessorTemperatureOrAFan) {
  EXPECT_TRUE(SMC::open(fixture("desktop")));  // processor, no fans
  EXPECT_EQ(SMC::open(fixture("desktop"))->read("FNum"), 0.0);
  EXPECT_FALSE(SMC::open(fixture("virtual-machine")));  // only the firmware's zone
  EXPECT_FALSE(SMC::open(fixture("nowhere")));

  testing::SensorTree fanOnly;
  fanOnly.monitor(0, "platform/nct6775.656/hwmon", "nct6798", {{"fan2_input", "812"}, {"fan2_min", "300"}});
  auto smc = SMC::open(fanOnly.roots());
  ASSERT_TRUE(smc);
  EXPECT_EQ(smc->read("FNum"), 1.0);
  EXPECT_EQ(smc->read("F0Ac"), 812.0);
  EXPECT_EQ(smc->read("F0Mn"), 300.0);
  EXPECT_EQ(smc->read("F0Mx"), std::nullopt);
}

TEST(SMC, KeyLookupsAreKeptButFailuresAreNot) {
  testing::SensorTree tree;
  tree.monitor(0, "platform/coretemp.0/hwmon", "coretemp", {{"temp1_label", "Package id 0"}, {"temp1_input", "50000"}});
  auto smc = SMC::open(tree.roots());
  ASSERT_TRUE(smc);

  // A drive that appears later is found on the next lookup.
  EXPECT_EQ(smc->keyInfo("nvme/nvme0/Composite"), std::nullopt);
  tree.monitor(1, "pci0000:00/0000:00:1d.0/0000:04:00.0/nvme/nvme0", "nvme",
               {{"temp1_label", "Composite"}, {"temp1_input", "40850"}});
  EXPECT_EQ(smc->read("nvme/nvme0/Composite"), 40.85);

  // The monitors are numbered afresh when drivers come back: the number the
  // processor had now belongs to the drive, and the processor's own
  // monitor is gone. A kept key never reads another device's sensor.
  tree.remove("sys/devices/platform/coretemp.0");
  tree.link("hwmon", "hwmon0", "devices/pci0000:00/0000:00:1d.0/0000:04:00.0/nvme/nvme0/hwmon1");
  EXPECT_EQ(smc->read("coretemp/coretemp.0/Package id 0"), std::nullopt);
  EXPECT_EQ(smc->read("nvme/nvme0/Composite"), 40.85);
}

}  // namespace smc_tests
}  // namespace ombrelith::sensors
