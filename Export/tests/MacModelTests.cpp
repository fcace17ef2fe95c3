/*
 * Checks how MacModel finds a computer's marketing name and chip name, by writing small system
 * trees into a temporary folder and reading from there instead of the real root. Machine holds the
 * raw contents, writeMachine turns them into files and returns the roots, and the tests compare
 * the names read back. When no source gives a usable name, a fallback text is returned and logged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Export/MacModel.h"
#include "Testing/LogCapture.h"
#include "Testing/TestFolder.h"

namespace ombrelith::exporting {
namespace {

// A machine's tree: the firmware table's fields, the device tree's texts
// (zero-terminated, as the kernel gives them) and /proc/cpuinfo.
struct Machine {
  std::string family;      // product_family
  std::string identifier;  // product_name
  std::string treeModel;   // device tree "model", raw bytes
  std::string compatible;  // device tree "compatible", raw bytes
  std::string cpuinfo;
};

// An empty field writes no file, which stands for a source the machine lacks; cpuinfo is written
// even when empty. Nothing is removed, so a second machine written to the same folder would
// inherit files from the first.
platform::SystemRoots writeMachine(const testing::TestFolder& folder, const Machine& machine) {
  if (!machine.family.empty()) folder.write("sys/class/dmi/id/product_family", machine.family + "\n");
  if (!machine.identifier.empty()) folder.write("sys/class/dmi/id/product_name", machine.identifier + "\n");
  if (!machine.treeModel.empty()) folder.write("sys/firmware/devicetree/base/model", machine.treeModel);
  if (!machine.compatible.empty()) folder.write("sys/firmware/devicetree/base/compatible", machine.compatible);
  folder.write("proc/cpuinfo", machine.cpuinfo);
  return platform::SystemRoots::under(folder.path());
}

class MacModelTest : public ::testing::Test {
 protected:
  platform::SystemRoots build(const Machine& machine) { return writeMachine(folder_, machine); }
  // Lives as long as the test, so the roots that build returns can be read more than once.
  testing::TestFolder folder_;
};

using namespace std::string_literals;

TEST(MacModelName, FromEachSource) {
  struct Case {
    const char* what;
    Machine machine;
    std::string expected;
  };
  // The s suffix keeps the zero bytes inside the device tree texts; a plain literal would end at
  // the first one. "(2019)" has nothing left once it is cut before the parenthesis, so the
  // identifier decides: "iMacPro1,1" gives "iMac Pro".
  const std::vector<Case> cases{
      {"device tree model cut before the parenthesis",
       {.treeModel = "Apple MacBook Pro (14-inch, M1 Pro, 2021)\0"s},
       "Apple MacBook Pro"},
      {"device tree text ends at its first zero byte",
       {.treeModel = "Raspberry Pi 4 Model B\0\0\0"s},
       "Raspberry Pi 4 Model B"},
      {"firmware family",
       {.family = "ThinkPad X1 Carbon Gen 11", .identifier = "21HM0027GE"},
       "ThinkPad X1 Carbon Gen 11"},
      {"Intel Mac family", {.family = "MacBook Pro", .identifier = "MacBookPro15,1"}, "MacBook Pro"},
      {"blank family falls to the identifier", {.family = "   ", .identifier = "MacBookAir10,1"}, "MacBook Air"},
      {"family beginning with ( falls through", {.family = "(2019)", .identifier = "iMacPro1,1"}, "iMac Pro"},
      {"vendor placeholder counts as none", {.family = "To Be Filled By O.E.M.", .identifier = "MacPro7,1"}, "Mac Pro"},
      {"Macmini", {.identifier = "Macmini9,1"}, "Mac mini"},
      {"a Not-placeholder counts as none", {.family = "Not Applicable", .identifier = "MacBookPro11,5"}, "MacBook Pro"},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so that no case sees the files of the one before.
    testing::TestFolder folder;
    EXPECT_EQ(MacModel::marketingName(writeMachine(folder, c.machine)), c.expected) << c.what;
  }
}

TEST(MacModelFamily, TableIsExactAndCaseSensitive) {
  EXPECT_EQ(MacModel::familyName("MacBookPro18,3"), "MacBook Pro");
  EXPECT_EQ(MacModel::familyName("MacBook10,1"), "MacBook");
  EXPECT_EQ(MacModel::familyName("iMac21,1"), "iMac");
  // Without its digits this is just "Mac", which the table doesn't hold, so the identifier alone
  // gives no name.
  EXPECT_EQ(MacModel::familyName("Mac14,2"), std::nullopt);
  EXPECT_EQ(MacModel::familyName("macbookpro18,3"), std::nullopt);
  EXPECT_EQ(MacModel::familyName("MacBookPro"), "MacBook Pro");  // no digits: its own family
}

TEST_F(MacModelTest, FallbacksLogOneLineEach) {
  testing::LogCapture log("export", "export");
  // Every source fails here: the family is a placeholder, the identifier has no family name and
  // cpuinfo is empty.
  const auto roots = build({.family = "Default string", .identifier = "Mac14,2"});
  EXPECT_EQ(MacModel::marketingName(roots), "Computer");
  EXPECT_EQ(MacModel::chipName(roots), "Unknown processor");
  EXPECT_EQ(log.count("No marketing name for this computer; using the fallback"), 1u);
  EXPECT_EQ(log.count("No chip name for this computer; using the fallback"), 1u);
  // Nothing is kept: the next read logs again.
  (void)MacModel::marketingName(roots);
  EXPECT_EQ(log.count("No marketing name"), 2u);
}

TEST_F(MacModelTest, ChipFromCpuinfoThenBoard) {
  // The first processor's model name wins; the second entry's "other" must not show up.
  EXPECT_EQ(MacModel::chipName(build({.cpuinfo = "processor\t: 0\nmodel name\t: Intel(R) Core(TM) i7-1185G7 @ "
                                                 "3.00GHz\n\nprocessor\t: 1\nmodel name\t: other\n"})),
            "Intel(R) Core(TM) i7-1185G7 @ 3.00GHz");
}

TEST_F(MacModelTest, ChipFromDeviceTreeWithoutModelName) {
  const auto roots = build(
      {.compatible = "raspberrypi,4-model-b\0brcm,bcm2711\0"s, .cpuinfo = "processor\t: 0\nBogoMIPS\t: 108.00\n"});
  // Taken from "brcm,bcm2711", the second entry of the zero-separated list, without its vendor
  // prefix.
  EXPECT_EQ(MacModel::chipName(roots), "bcm2711");
}

}  // namespace
}  // namespace ombrelith::exporting
