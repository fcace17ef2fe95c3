/*
 * Checks how a health log page becomes a record, how controllers are listed, and how the two
 * combine into a bounded list of records. Pages come from fixture files of raw bytes and
 * controllers from a fixture folder, so no drive is needed. readNvmeHealth takes the page reader
 * as a parameter, and the test passes one that picks a file by controller name.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Platform/NvmeHealth.h"
#include "Testing/Fixtures.h"

namespace ombrelith::platform {
namespace nvme_health_tests {

using ombrelith::testing::fixtures;

// A file that cannot be opened gives an empty vector, which then fails the size checks like any
// other wrong length.
std::vector<std::uint8_t> nvmeLogFixture(const std::string& name) {
  std::ifstream file(fixtures / "nvme" / "logs" / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The log is an array of fixed size, so the length is checked before copying; any other length
// stands for a controller that gave no answer.
std::optional<NvmeHealthLog> asLog(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() != nvmeHealthLogBytes) return std::nullopt;
  NvmeHealthLog log{};
  std::copy(bytes.begin(), bytes.end(), log.begin());
  return log;
}

TEST(NvmeHealth, ParsesTheHealthLogPage) {
  NvmeHealthRecord expected;
  expected.criticalWarning = 0;
  // Kept in kelvin: 320 - 273 = 47 degrees Celsius.
  expected.temperatureKelvin = 320;
  expected.availableSpare = 100;
  expected.spareThreshold = 10;
  expected.percentUsed = 3;
  expected.unitsRead = 0x02E1F0A3;
  expected.unitsWritten = 0x03A4C2B1;
  expected.powerCycles = 1742;
  expected.powerOnHours = 8931;
  expected.unsafeShutdowns = 61;
  expected.mediaErrors = 0;
  EXPECT_EQ(parseNvmeHealthLog(nvmeLogFixture("samsung-980-pro.bin")), expected);

  // The 128-bit counters keep their low 64 bits; a used-up drive reports over 100 %.
  auto worn = parseNvmeHealthLog(nvmeLogFixture("worn-spare-warning.bin"));
  ASSERT_TRUE(worn);
  EXPECT_EQ(worn->criticalWarning, 1);
  EXPECT_EQ(worn->temperatureKelvin, 0);
  EXPECT_EQ(worn->percentUsed, 104);
  EXPECT_EQ(worn->unitsRead, 1000u);
  EXPECT_EQ(worn->mediaErrors, 3u);
}

TEST(NvmeHealth, RejectsAPageOfAnyOtherSize) {
  EXPECT_FALSE(parseNvmeHealthLog(nvmeLogFixture("cut-short.bin")));
  EXPECT_FALSE(parseNvmeHealthLog({}));
  // One byte more than a 512-byte page.
  std::vector<std::uint8_t> tooLong(513);
  EXPECT_FALSE(parseNvmeHealthLog(tooLong));
}

TEST(NvmeHealth, ListsControllersInNumberOrderWithTheirPlace) {
  const auto roots = SystemRoots::under(fixtures / "nvme");
  const std::vector<NvmeController> expected = {
      {"nvme0", "Samsung SSD 980 PRO 1TB", true},
      {"nvme1", "WD_BLACK SN770 500GB", false},  // in an external-facing (Thunderbolt) slot
      {"nvme10", "Linux", false},                // a network target
  };
  EXPECT_EQ(nvmeControllers(roots), expected);
  EXPECT_TRUE(nvmeControllers(SystemRoots::under(fixtures / "absent")).empty());
}

TEST(NvmeHealth, KeepsTheControllersThatAnsweredUpToTheCapacity) {
  const auto roots = SystemRoots::under(fixtures / "nvme");
  const std::map<std::string, std::string> pages = {
      {"nvme0", "samsung-980-pro.bin"}, {"nvme1", "cut-short.bin"}, {"nvme10", "worn-spare-warning.bin"}};
  // at() throws for a controller that is not in the map, so an unexpected one fails the test.
  const NvmeLogRead read = [&](const NvmeController& controller) {
    return asLog(nvmeLogFixture(pages.at(controller.name)));
  };

  const auto records = readNvmeHealth(8, roots, read);
  ASSERT_EQ(records.size(), 2u) << "the unreadable controller takes no place";
  EXPECT_EQ(records[0].model, "Samsung SSD 980 PRO 1TB");
  EXPECT_TRUE(records[0].isInternal);
  EXPECT_EQ(records[1].model, "Linux");
  EXPECT_EQ(records[1].percentUsed, 104);

  // The capacity limits the records returned; with zero places the list is empty even though
  // drives would answer.
  EXPECT_EQ(readNvmeHealth(1, roots, read).size(), 1u);
  EXPECT_TRUE(readNvmeHealth(0, roots, read).empty());
}

TEST(NvmeHealth, AControllerThatCannotBeOpenedGivesNothing) {
  EXPECT_FALSE(readNvmeHealthLogFromDevice({"nvme0", "", true}, fixtures / "absent"));
  // A name that is no plain controller name gives nothing either, here with the default folder.
  EXPECT_FALSE(readNvmeHealthLogFromDevice({"../etc/passwd", "", true}));
}

}  // namespace nvme_health_tests
}  // namespace ombrelith::platform
