/*
 * Checks how temperature channels are found under a root and how one is read. A stored laptop tree
 * fixes the order, names and values of a full listing, while scratch folders cover missing class
 * folders and odd file contents. Finding and reading are separate steps: temperatureChannels lists
 * a channel even when it has no value, and readCelsius then gives none for it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "Platform/TemperatureSensors.h"
#include "Testing/TestFolder.h"

namespace ombrelith::platform {
namespace temperature_sensors_tests {

namespace fs = std::filesystem;

const fs::path laptop = fs::path(OMBRELITH_FIXTURES_DIR) / "laptop-sensors";

TEST(TemperatureSensors, ALaptopsMonitorsThenItsOtherZones) {
  auto channels = temperatureChannels(SystemRoots::under(laptop));
  ASSERT_TRUE(channels);
  struct Expected {
    const char* product;
    std::optional<double> celsius;
  };
  // Monitors by number (hwmon10 after hwmon4), channels by number (temp10
  // after temp6); the adapter has no temperature; the zones of the ACPI
  // thermal zone and the Wi-Fi card are already listed as monitors.
  const Expected expected[] = {
      {"acpitz temp1", 27.8},
      {"nvme Composite", 35.85},
      {"nvme Sensor 1", 41.85},
      {"coretemp Package id 0", 52},
      {"coretemp Core 0", 49},
      {"coretemp Core 4", 51},
      {"coretemp Core 8", 50},
      {"amdgpu edge", 45},
      {"amdgpu junction", 47},
      {"amdgpu mem", std::nullopt},  // asleep: no value
      {"iwlwifi_1 temp1", 40},
      {"x86_pkg_temp", 53},
      {"INT3400 Thermal", std::nullopt},  // no temperature file
  };
  // Must stop the test on a mismatch, since the loop and the fixed positions below index both
  // lists.
  ASSERT_EQ(channels->size(), std::size(expected));
  for (std::size_t i = 0; i < channels->size(); ++i) {
    const auto& channel = (*channels)[i];
    EXPECT_EQ(channel.productName(), expected[i].product) << i;
    // Compared exactly, without a tolerance, so the conversion to degrees must give the double
    // nearest to the decimal figure.
    EXPECT_EQ(readCelsius(channel), expected[i].celsius) << expected[i].product;
  }
  // Position 3 is "coretemp Package id 0" in the list above, position 10 "iwlwifi_1 temp1". The
  // latter has no label, so its product name ends in the channel's own name.
  const auto& package = (*channels)[3];
  EXPECT_EQ(package.source, TemperatureChannel::Source::hwmon);
  EXPECT_EQ(package.chip, "coretemp");
  EXPECT_EQ(package.label, "Package id 0");
  EXPECT_EQ(package.index, 1);
  EXPECT_EQ((*channels)[10].label, std::nullopt);
  EXPECT_EQ(channels->back().source, TemperatureChannel::Source::thermalZone);
  EXPECT_EQ(channels->back().index, 3);
}

TEST(TemperatureSensors, NoClassFoldersMeansNoFacility) {
  const testing::TestFolder scratch;
  const fs::path root = scratch.path();
  fs::create_directories(root / "sys" / "class" / "net");
  // A class folder for something else, here net, is not enough: the answer is none, as distinct
  // from the empty list below.
  EXPECT_EQ(temperatureChannels(SystemRoots::under(root)), std::nullopt);

  // Either folder alone is the facility, possibly with nothing in it.
  fs::create_directories(root / "sys" / "class" / "thermal");
  EXPECT_EQ(temperatureChannels(SystemRoots::under(root)), std::vector<TemperatureChannel>{});
}

TEST(TemperatureSensors, ValuesAreWholeMillidegrees) {
  const testing::TestFolder scratch;
  const fs::path file = scratch / "temp1_input";
  // Only an optional minus sign and digits count, the final newline being optional: -5500 gives
  // -5.5. A fraction, a stray letter or a number too large for the integer type gives no value,
  // not a partial one.
  struct Case {
    const char* text;
    std::optional<double> celsius;
  } cases[] = {
      {"-5500\n", -5.5}, {"0\n", 0.0}, {"125000", 125.0}, {"", std::nullopt},
      {"4x000\n", std::nullopt}, {"45.5\n", std::nullopt}, {"99999999999999999999\n", std::nullopt},
  };
  TemperatureChannel channel;
  channel.input = file;
  for (const auto& c : cases) {
    // The temporary stream closes at the end of this statement, so the text is on file before it
    // is read.
    std::ofstream(file, std::ios::trunc) << c.text;
    EXPECT_EQ(readCelsius(channel), c.celsius) << c.text;
  }
  fs::remove(file);
  // A sensor may vanish after it was listed; reading it then gives no value.
  EXPECT_EQ(readCelsius(channel), std::nullopt);
}

}  // namespace temperature_sensors_tests
}  // namespace ombrelith::platform
