/*
 * Checks the reading of the kernel's diskstats table and the listing of whole disks, all against
 * fixture folders in place of the real system roots. A missing table is an error, while a missing
 * disk folder is just an empty list.
 */
#include <gtest/gtest.h>

#include "Platform/BlockDevices.h"
#include "Testing/Fixtures.h"

namespace ombrelith::platform {
namespace block_devices_tests {

using ombrelith::testing::fixtures;

TEST(BlockDevices, ParsesEveryLineOfTheKernelTable) {
  auto lines = readDiskStats(SystemRoots::under(fixtures / "disks"));
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 11u);  // the line without major and minor numbers is no disk

  // Fields are counted from after the device name, so index 0 is the first counter.
  const auto& nvme = (*lines)[1];
  EXPECT_EQ(nvme.name, "nvme0n1");
  ASSERT_EQ(nvme.fields.size(), 17u);
  EXPECT_EQ(nvme.fields[0], 181232u);      // reads completed
  EXPECT_EQ(nvme.fields[2], 13461902u);    // sectors read
  EXPECT_EQ(nvme.fields[6], 19186610u);    // sectors written

  EXPECT_EQ((*lines)[9].name, "cciss/c0d0");
  EXPECT_EQ((*lines)[9].fields.size(), 11u);  // an older kernel's shorter line
  // The numbers before the bad one are kept, so callers must check the field count before
  // indexing.
  EXPECT_EQ((*lines)[10], (DiskStatsLine{"sdb", {12, 0}}));  // cut at the first non-number
}

TEST(BlockDevices, MissingTableIsAnError) {
  EXPECT_FALSE(readDiskStats(SystemRoots::under(fixtures / "absent")));
  // Empty text is a valid table without lines, unlike a file that can't be read.
  EXPECT_TRUE(parseDiskStats("").empty());
}

TEST(BlockDevices, WholeDisksAndWhichSitOnHardware) {
  auto roots = SystemRoots::under(fixtures / "disks");
  // The list comes back sorted and without partitions. Names use "/" as in /dev, where sysfs
  // writes "!".
  EXPECT_EQ(wholeDisks(roots),
            (std::vector<std::string>{"cciss/c0d0", "dm-0", "loop0", "md0", "nvme0n1", "sda", "sdb", "zram0"}));

  struct Case {
    const char* disk;
    bool hardware;
  };
  // Partitions, ".." and the empty name must answer false, not match some other folder.
  for (auto [disk, hardware] : {Case{"nvme0n1", true}, Case{"sda", true}, Case{"cciss/c0d0", true},
                                Case{"loop0", false}, Case{"dm-0", false}, Case{"zram0", false}, Case{"md0", false},
                                Case{"sda1", false}, Case{"..", false}, Case{"", false}})
    EXPECT_EQ(hasHardwareDevice(disk, roots), hardware) << disk;

  EXPECT_TRUE(wholeDisks(SystemRoots::under(fixtures / "absent")).empty());
}

}  // namespace block_devices_tests
}  // namespace ombrelith::platform
