#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Platform/BlockDeviceFacts.h"
#include "Testing/Fixtures.h"
#include "Testing/TestFolder.h"

namespace ombrelith::platform {
namespace block_device_facts_tests {

std::optional<core::DiskInfo> lsblkFixture(const char* name) {
  return parseBlockDeviceFacts(testing::TestFolder::read(testing::fixtures / "lsblk" / name));
}

TEST(BlockDeviceFacts, DescribesAVolumeTogetherWithTheDiskUnderIt) {
  struct Case {
    const char* fixture;
    core::DiskInfo expected;
    bool external;
  };
  const Case cases[] = {
      // A USB stick's partition: the model and bus come from the disk below it.
      {"usb-partition.json",
       {"6A1B-2C3D", "T7", "exfat", "Portable SSD T7", "USB", false, std::nullopt, "/dev/sdb"},
       true},
      {"nvme-internal.json",
       {"0b4d6c53-7f1e-4d8a-9a56-3c1e2f7d9b10", std::nullopt, "ext4", "Samsung SSD 980 PRO 1TB", "NVMe", true,
        std::nullopt, "/dev/nvme0n1"},
       false},
      // An image mounted through a loop device is never an external drive;
      // older lsblk writes flags as "0"/"1".
      {"loop-image.json",
       {"2F3E-11AA", "INSTALLER", "vfat", std::nullopt, "Disk Image", false, std::nullopt, std::nullopt},
       false},
      // A removable card formatted whole: no bus named, so not an external drive.
      {"sd-card-whole.json",
       {"c1d2e3f4-0000-4000-8000-000000000001", std::nullopt, "ext4", std::nullopt, std::nullopt, false, std::nullopt,
        std::nullopt},
       false},
  };
  for (const auto& c : cases) {
    auto info = lsblkFixture(c.fixture);
    ASSERT_TRUE(info) << c.fixture;
    EXPECT_EQ(*info, c.expected) << c.fixture;
    EXPECT_EQ(info->isExternalDrive(), c.external) << c.fixture;
  }
}

TEST(BlockDeviceFacts, MalformedAnswersDescribeNothing) {
  EXPECT_FALSE(lsblkFixture("cut-short.json"));
  for (const char* text :
       {"", "[]", "{}", R"({"blockdevices": []})", R"({"blockdevices": [7]})", R"({"blockdevices": {"name": "sdb"}})"})
    EXPECT_FALSE(parseBlockDeviceFacts(text)) << text;
  // Fields of the wrong type count as absent; a disk name that could climb
  // out of /dev is no store.
  auto odd = parseBlockDeviceFacts(
      R"({"blockdevices": [{"uuid": 5, "label": ["x"], "rm": {}, "type": "part",
          "children": [{"name": "../sda", "type": "disk", "tran": "sata", "children": "none"}]}]})");
  ASSERT_TRUE(odd);
  EXPECT_FALSE(odd->volumeUUID);
  EXPECT_FALSE(odd->name);
  EXPECT_FALSE(odd->physicalStore);
  EXPECT_EQ(odd->connection, "SATA");
  EXPECT_TRUE(odd->isInternal);
}

TEST(BlockDeviceFacts, TheDeviceComesAfterTheEndOfOptions) {
  auto arguments = blockDeviceFactsArguments("--help");
  ASSERT_GE(arguments.size(), 2u);
  EXPECT_EQ(arguments[arguments.size() - 2], "--");
  EXPECT_EQ(arguments.back(), "--help");
}

}  // namespace block_device_facts_tests
}  // namespace ombrelith::platform
