/*
 * Checks the parsers for the kernel's memory texts: meminfo, the swap table, zram statistics and
 * memory pressure. Nearly all cases pass text directly, so no files are needed. The shared rule is
 * that a figure which is absent or cannot be read becomes nullopt, never zero, because zero is a
 * valid reading.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Platform/MemoryInfo.h"

namespace ombrelith::platform {
namespace memory_info_tests {

TEST(MemoryInfo, LinesInBytes) {
  auto info = parseMemoryInfo(
      "MemTotal:       16384000 kB\n"
      "AnonPages:        4000 kB\n"
      "Active(file):     12 kB\n"
      "HugePages_Total:       3\n"
      "SwapTotal:     garbage kB\n"
      "Unknown:          7 kB\n");
  // Values in kB are multiplied by 1024, so 4000 kB becomes 4,096,000 bytes.
  EXPECT_EQ(info.memTotal, 16'384'000ull * 1024);
  EXPECT_EQ(info.anonPages, 4000u * 1024);
  EXPECT_EQ(info.activeFile, 12u * 1024);
  EXPECT_EQ(info.swapTotal, std::nullopt);     // unreadable value
  EXPECT_EQ(info.memAvailable, std::nullopt);  // not written
  // Twenty nines exceed the largest 64-bit value, about 1.8e19, so the figure is refused and does
  // not wrap round.
  EXPECT_EQ(parseMemoryInfo("MemTotal: 99999999999999999999 kB\n").memTotal, std::nullopt);
}

TEST(MemoryInfo, SwapInUse) {
  constexpr auto header = "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n";
  struct Case {
    std::string text;
    std::optional<bool> inUse;
  };
  // One area with a non-zero Used column is enough: the swap file has 0 but zram0 has 51200, which
  // gives true. The \040 is an escaped space, which keeps the file name a single field. A row
  // whose Used figure is missing or not a number makes the whole answer unknown.
  for (const auto& c : std::vector<Case>{
           {header, false},  // no swap area
           {std::string(header) + "/dev/vda2                               partition\t8388604\t\t0\t\t-2\n", false},
           {std::string(header) +
                "/swap\\040file  file\t1048572\t\t0\t\t-3\n/dev/zram0 partition\t4194300\t\t51200\t\t100\n",
            true},
           {std::string(header) + "/dev/vda2 partition 8388604\n", std::nullopt},  // no used figure
           {std::string(header) + "/dev/vda2 partition 8388604 x -2\n", std::nullopt},
       }) {
    EXPECT_EQ(parseSwapInUse(c.text), c.inUse) << c.text;
  }
}

TEST(MemoryInfo, ZramSwapAreas) {
  const std::string swaps =
      "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
      "/dev/vda2 partition\t8388604\t0\t-2\n"
      "/dev/zram0 partition\t4194300\t51200\t100\n"
      "/dev/zram12                             partition\t4194300\t0\t100\n"
      "/dev/zram/../sda partition\t1\t0\t1\n"  // not a zram device name: never a path under /sys
      "/dev/zram partition\t1\t0\t1\n";
  // A name counts only as "zram" followed by digits. zram12 is listed although none of it is used.
  EXPECT_EQ(parseZramSwapDevices(swaps), (std::vector<std::string>{"zram0", "zram12"}));
  EXPECT_TRUE(parseZramSwapDevices("Filename Type Size Used Priority\n").empty());

  // The third field is the one taken, and it is already in bytes, so nothing is multiplied.
  EXPECT_EQ(parseZramMemoryUsed("  1073741824   268435456   285212672        0   301989888  1024  512  12  40\n"),
            285'212'672u);
  EXPECT_EQ(parseZramMemoryUsed("1073741824 268435456\n"), std::nullopt);
  EXPECT_EQ(parseZramMemoryUsed("1 2 x 4\n"), std::nullopt);
  EXPECT_EQ(readZramSwapMemory(SystemRoots::under("/nonexistent")), std::nullopt);
}

TEST(MemoryInfo, StallFigures) {
  using Stall = std::optional<MemoryStall>;
  struct Case {
    const char* text;
    Stall stall;
  } cases[] = {
      {"some avg10=12.50 avg60=3.00 avg300=1.00 total=5\nfull avg10=2.25 avg60=0 avg300=0 total=1\n",
       MemoryStall{12.5, 2.25}},
      {"some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n", MemoryStall{0, std::nullopt}},  // no "full" line
      {"full avg10=1.00 avg60=0 avg300=0 total=0\n", std::nullopt},
      {"some avg10=nan avg60=0 avg300=0 total=0\n", std::nullopt},
      {"", std::nullopt},
  };
  // The two figures are the avg10 values of the "some" and "full" lines, here 12.5 and 2.25. A
  // missing "full" line empties just that half, but without a readable "some" figure there is no
  // result at all; "nan" counts as unreadable.
  for (const auto& c : cases) EXPECT_EQ(parseMemoryStall(c.text), c.stall) << c.text;
  EXPECT_EQ(readMemoryStall(SystemRoots::under("/nonexistent")), std::nullopt);
}

}  // namespace memory_info_tests
}  // namespace ombrelith::platform
