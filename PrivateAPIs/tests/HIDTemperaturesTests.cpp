/*
 * Builds a small sysfs tree in a temporary folder and checks which temperatures
 * HIDTemperatures::read answers for a name prefix and a limit. SetUp writes two hwmon chips and
 * one thermal zone, and roots() points the reader at that tree instead of the real /sys. A hwmon
 * sensor is named by its chip and label joined by a space, a thermal zone by its type, and the
 * files' thousandths come back as degrees. The last test reads the machine's own sensors.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Testing/LogCapture.h"
#include "Testing/TestFolder.h"
#include "PrivateAPIs/HIDTemperatures.h"

namespace ombrelith::privateapis {
namespace hid_temperatures_tests {

namespace fs = std::filesystem;
using Temperatures = std::map<std::string, double>;

// Makes the parent folders first, since an ofstream creates none. The newline is added to every
// text, so an empty one leaves a file with just a line end.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text << "\n";
}

class HIDTemperaturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fresh root for each run: a missing facility is said once per root.
    root_ = folder_.path();
    const fs::path hwmon = root_ / "sys" / "class" / "hwmon";
    // The power-management unit's die sensors: tdie3 answers no value, and
    // a second sensor calls itself tdie2.
    for (int i = 1; i <= 10; ++i) {
      write(hwmon / "hwmon0" / ("temp" + std::to_string(i) + "_label"), "tdie" + std::to_string(i));
      // The value tells the sensor: i = 4 writes 40400, which is read as 40.4.
      if (i != 3) write(hwmon / "hwmon0" / ("temp" + std::to_string(i) + "_input"), std::to_string(40000 + i * 100));
    }
    write(hwmon / "hwmon0" / "temp3_input", "");
    write(hwmon / "hwmon0" / "temp11_label", "tdie2");
    // Sensors count in numeric order. Sorted as text, temp10 and temp11 would come before temp2,
    // and the results would show 99.0 for tdie2.
    write(hwmon / "hwmon0" / "temp11_input", "99000");
    write(hwmon / "hwmon0" / "name", "PMU");
    // Differs from the first chip by case alone, which shows that prefixes are matched
    // case-sensitively.
    write(hwmon / "hwmon1" / "name", "pmu");
    write(hwmon / "hwmon1" / "temp1_label", "tdie1");
    write(hwmon / "hwmon1" / "temp1_input", "30000");
    write(root_ / "sys" / "class" / "thermal" / "thermal_zone0" / "type", "x86_pkg_temp");
    write(root_ / "sys" / "class" / "thermal" / "thermal_zone0" / "temp", "52000");
  }

  platform::SystemRoots roots() const { return platform::SystemRoots::under(root_); }
  testing::TestFolder folder_;
  fs::path root_;
};

TEST_F(HIDTemperaturesTest, ByPrefixUpToTheLimit) {
  struct Case {
    const char* prefix;
    // Counts sensors that have a value. Zero and negative limits give an empty map, as does a
    // prefix without a match.
    std::int64_t limit;
    Temperatures expected;
  } cases[] = {
      // tdie3 has no value, so tdie9 takes its place; the later tdie2 and
      // the lower-case chip do not count.
      {"PMU tdie", 8,
       {{"PMU tdie1", 40.1}, {"PMU tdie2", 40.2}, {"PMU tdie4", 40.4}, {"PMU tdie5", 40.5},
        {"PMU tdie6", 40.6}, {"PMU tdie7", 40.7}, {"PMU tdie8", 40.8}, {"PMU tdie9", 40.9}}},
      {"PMU tdie1", 8, {{"PMU tdie1", 40.1}, {"PMU tdie10", 41.0}}},
      {"pmu", 8, {{"pmu tdie1", 30.0}}},
      {"x86", 8, {{"x86_pkg_temp", 52.0}}},
      {"", 2, {{"PMU tdie1", 40.1}, {"PMU tdie2", 40.2}}},
      {"", 100,
       {{"PMU tdie1", 40.1}, {"PMU tdie2", 40.2}, {"PMU tdie4", 40.4}, {"PMU tdie5", 40.5}, {"PMU tdie6", 40.6},
        {"PMU tdie7", 40.7}, {"PMU tdie8", 40.8}, {"PMU tdie9", 40.9}, {"PMU tdie10", 41.0}, {"pmu tdie1", 30.0},
        {"x86_pkg_temp", 52.0}}},
      {"GPU", 8, {}},
      {"PMU tdie", 0, {}},
      {"PMU tdie", -1, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HIDTemperatures::read(c.prefix, c.limit, roots()), c.expected) << c.prefix << " " << c.limit;
}

TEST_F(HIDTemperaturesTest, NoSensorsPublishedIsNothingSaidOnce) {
  testing::LogCapture log{"privateapis", "hid"};
  // With neither hwmon nor thermal left, read answers nullopt, which callers can tell from the
  // empty map of a prefix that matches nothing.
  fs::remove_all(root_ / "sys" / "class");
  fs::create_directories(root_ / "sys" / "class" / "net");
  EXPECT_EQ(HIDTemperatures::read("PMU tdie", 8, roots()), std::nullopt);
  EXPECT_EQ(HIDTemperatures::read("PMU tdie", 8, roots()), std::nullopt);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"hwmon and thermal zone temperatures unavailable"});
}

TEST(HIDTemperatures, ThisMachinesSensors) {
  if (!fs::exists("/sys/class/hwmon") && !fs::exists("/sys/class/thermal"))
    GTEST_SKIP() << "this system publishes no temperature sensors under /sys/class";
  // Tests that there is an answer, not that it has entries: an empty map passes too.
  EXPECT_TRUE(HIDTemperatures::read("", 64));
}

}  // namespace hid_temperatures_tests
}  // namespace ombrelith::privateapis
