/*
 * Checks how raw NVMe health records become drive health records: unit conversion, name clean-up,
 * ordering and the cap on the list. The tests pass hand-made records to the static conversion, so
 * expected values can be worked out by hand. A last test asks the real machine and accepts an
 * empty list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sensors/LiveDriveHealth.h"

namespace ombrelith::sensors {
namespace live_drive_health_tests {

// Every record shares these figures, so a test varies just the model, the location and the
// temperature.
platform::NvmeHealthRecord nvmeRecord(std::string model, bool isInternal, std::int32_t kelvin = 300) {
  platform::NvmeHealthRecord record;
  record.model = std::move(model);
  record.isInternal = isInternal;
  record.temperatureKelvin = kelvin;
  record.percentUsed = 2;
  record.availableSpare = 100;
  record.spareThreshold = 10;
  record.unitsRead = 1000;
  record.unitsWritten = 3;
  record.powerCycles = 99;
  record.powerOnHours = 1200;
  record.unsafeShutdowns = 4;
  record.mediaErrors = 1;
  return record;
}

TEST(LiveDriveHealth, TurnsTheLogFiguresIntoARecord) {
  const auto drives = LiveDriveHealth::records({nvmeRecord("Samsung SSD 980 PRO 1TB", true)});
  ASSERT_EQ(drives.size(), 1u);
  const auto& drive = drives[0];
  EXPECT_EQ(drive.id(), "Samsung SSD 980 PRO 1TB#0");
  EXPECT_TRUE(drive.isInternal);
  EXPECT_EQ(drive.percentUsed, 2);
  EXPECT_EQ(drive.availableSpare, 100);
  EXPECT_EQ(drive.spareThreshold, 10);
  ASSERT_TRUE(drive.temperatureCelsius);
  // 300 K - 273.15 = 26.85 degrees Celsius.
  EXPECT_NEAR(*drive.temperatureCelsius, 26.85, 1e-9);
  // An NVMe data unit is 1000 blocks of 512 bytes, or 512,000 bytes: 1000 units read make
  // 512,000,000 bytes and 3 written make 1,536,000.
  EXPECT_EQ(drive.bytesRead, 512'000'000u);
  EXPECT_EQ(drive.bytesWritten, 1'536'000u);
  EXPECT_EQ(drive.powerOnHours, 1200u);
  EXPECT_EQ(drive.unsafeShutdowns, 4u);
  EXPECT_EQ(drive.mediaErrors, 1u);
}

TEST(LiveDriveHealth, NamesAndTemperaturesAtTheEdges) {
  struct Case {
    std::string model;
    std::int32_t kelvin;
    std::string expectedModel;
    bool hasTemperature;
  };
  // Names are trimmed and end at the first NUL; a blank name or one that isn't valid UTF-8 becomes
  // "NVMe drive". Zero or negative kelvin means no temperature, while 1 K still counts. The
  // explicit length 9 is needed to get the NUL and the text after it into the string.
  const std::vector<Case> cases = {
      {"  APPLE SSD  ", 300, "APPLE SSD", true},
      {" \t ", 300, "NVMe drive", true},
      {"", 0, "NVMe drive", false},
      {"Bad \xff\xfe name", -5, "NVMe drive", false},
      {std::string("Cut\0after", 9), 1, "Cut", true},
  };
  for (const auto& c : cases) {
    const auto drives = LiveDriveHealth::records({nvmeRecord(c.model, false, c.kelvin)});
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].model, c.expectedModel) << c.expectedModel;
    EXPECT_EQ(drives[0].temperatureCelsius.has_value(), c.hasTemperature) << c.kelvin;
  }
}

TEST(LiveDriveHealth, KeepsEightAndPutsInternalDrivesFirst) {
  // Ten records go in. The number in the id is the position in this input, not in the result:
  // "Internal" comes first yet keeps #1. The others hold their order, so "More 4" at input
  // position 7 is the last one kept and "More 5" and "More 6" fall away.
  std::vector<platform::NvmeHealthRecord> raw;
  raw.push_back(nvmeRecord("External A", false));
  raw.push_back(nvmeRecord("Internal", true));
  raw.push_back(nvmeRecord("External B", false));
  for (int i = 0; i < 7; ++i) raw.push_back(nvmeRecord("More " + std::to_string(i), false));

  const auto drives = LiveDriveHealth::records(raw);
  ASSERT_EQ(drives.size(), 8u);
  EXPECT_EQ(drives[0].id(), "Internal#1");
  EXPECT_EQ(drives[1].id(), "External A#0");
  EXPECT_EQ(drives[2].id(), "External B#2");
  EXPECT_EQ(drives[7].id(), "More 4#7");

  // A data-unit count past what 64-bit bytes hold saturates rather than wraps.
  auto huge = nvmeRecord("Huge", true);
  // Times 512,000 this is about 512 times what 64 bits hold.
  huge.unitsRead = UINT64_MAX / 1000;
  EXPECT_EQ(LiveDriveHealth::records({huge})[0].bytesRead, UINT64_MAX);
}

// This machine: a list (empty without NVMe drives or the right to ask them), never a failure.
TEST(DriveHealthLive, AnswersOnThisMachine) {
  LiveDriveHealth source;
  const auto drives = source.health();
  // The fallback name means that even a drive reporting a blank model has one here.
  for (const auto& drive : drives) EXPECT_FALSE(drive.model.empty());
  SUCCEED() << drives.size() << " drives";
}

}  // namespace live_drive_health_tests
}  // namespace ombrelith::sensors
