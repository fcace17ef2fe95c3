/*
 * Checks how mount table lines become entries, which entries count as the user's volumes, and how
 * a device finds its name in a folder of links. Parsing and filtering run on one recorded
 * mountinfo fixture, so the indexes and counts depend on the order and number of its lines. The
 * link test builds its own scratch folder, while the last test asks the running system about its
 * root folder and so compares the figures only with each other.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include "Platform/MountTable.h"
#include "Testing/Fixtures.h"
#include "Testing/TestFolder.h"

namespace ombrelith::platform {
namespace mount_table_tests {

namespace fs = std::filesystem;
using ombrelith::testing::fixtures;

std::vector<std::string> mountPoints(const std::vector<MountInfoEntry>& entries) {
  std::vector<std::string> points;
  for (const auto& entry : entries) points.push_back(entry.mountPoint);
  return points;
}

TEST(MountTable, ParsesLinesAndUndoesEscapes) {
  auto mounts = readMountInfo(fixtures / "mounts" / "mountinfo");
  ASSERT_TRUE(mounts);
  ASSERT_EQ(mounts->size(), 19u);  // the two malformed lines are skipped

  // The fields follow mountinfo's own order: mount ID, parent ID, major and minor device number,
  // root, mount point.
  EXPECT_EQ(mounts->front(), (MountInfoEntry{22, 1, 259, 2, "/", "/", "ext4", "/dev/nvme0n1p2"}));
  const auto& disk = (*mounts)[10];
  EXPECT_EQ(disk.mountPoint, "/media/ana/My Disk");
  EXPECT_EQ(disk.source, "/dev/sdb1");
  EXPECT_EQ((*mounts)[6].root, "/@home");
  EXPECT_EQ(mounts->back().root, "/tab\tand\\slash");
  EXPECT_EQ((*mounts)[11], (MountInfoEntry{36, 22, 0, 50, "/", "/mnt/nas", "nfs4", "nas.local:/export/media"}));

  EXPECT_FALSE(readMountInfo(fixtures / "absent" / "mountinfo"));
}

TEST(MountTable, UnescapeMountField) {
  struct Case {
    const char* field;
    const char* plain;
  };
  // An escape needs three octal digits that fit a byte: \040 is 4 * 8 = 32, a space. \04 is too
  // short, 9 is no octal digit, and \477 is 4 * 64 + 7 * 8 + 7 = 319, over 255, so these three
  // stay as written.
  for (auto [field, plain] : {Case{"My\\040Disk", "My Disk"}, Case{"a\\134b", "a\\b"}, Case{"line\\012two", "line\ntwo"},
                              Case{"cut\\04", "cut\\04"}, Case{"\\999", "\\999"}, Case{"\\477", "\\477"},
                              Case{"plain", "plain"}})
    EXPECT_EQ(unescapeMountField(field), plain) << field;
}

TEST(MountTable, UserVolumesLeaveOutTheSystemsOwnMounts) {
  auto mounts = readMountInfo(fixtures / "mounts" / "mountinfo");
  ASSERT_TRUE(mounts);
  auto volumes = userVolumes(*mounts);
  // Not: pseudo file systems, /boot/efi, the snap image, the bind mounts of
  // /srv/data and /mnt/odd, the root file system again at /mnt/again, and
  // the first /mnt/usb, hidden by the second.
  EXPECT_EQ(mountPoints(volumes), (std::vector<std::string>{"/", "/home", "/media/ana/My Disk", "/mnt/nas", "/mnt/box",
                                                            "/tank/data", "/mnt/usb"}));
  // Both mounts share the path /mnt/usb, so the source is what tells that the later one was kept.
  EXPECT_EQ(volumes.back().source, "/dev/sdd1");
}

TEST(MountTable, NetworkFileSystems) {
  for (const char* type : {"nfs", "nfs4", "cifs", "smb3", "fuse.sshfs", "9p"})
    EXPECT_TRUE(isNetworkFileSystem(type)) << type;
  // nfsd and plain fuse show that sharing a prefix with a network type is not enough.
  for (const char* type : {"ext4", "btrfs", "zfs", "vfat", "fuse", "tmpfs", "nfsd", ""})
    EXPECT_FALSE(isNetworkFileSystem(type)) << type;
}

TEST(MountTable, DeviceLinksNameTheVolume) {
  const testing::TestFolder scratch;
  const fs::path folder = scratch.path();
  fs::create_directories(folder / "by-uuid");
  fs::create_directories(folder / "by-label");
  std::ofstream(folder / "sdb1").put('x');
  std::ofstream(folder / "sdc1").put('x');
  // Link targets are relative to the link's own folder, so ../sdb1 in by-uuid leads to the sdb1
  // file made above.
  fs::create_symlink("../sdb1", folder / "by-uuid" / "4A5B-1C2D");
  fs::create_symlink("../sdc1", folder / "by-uuid" / "0b6a1f6e-9f7c-4c1e-8d5e-0d2a9e1f3b44");
  fs::create_symlink("../sdb1", folder / "by-label" / "My\\x20Disk");

  const std::string sdb1 = (folder / "sdb1").string();
  EXPECT_EQ(deviceLinkName(sdb1, folder / "by-uuid"), "4A5B-1C2D");
  EXPECT_EQ(deviceLinkName(sdb1, folder / "by-label"), "My Disk");
  EXPECT_EQ(deviceLinkName((folder / "sdc1").string(), folder / "by-label"), std::nullopt);
  EXPECT_EQ(deviceLinkName("tank/data", folder / "by-uuid"), std::nullopt);
  EXPECT_EQ(deviceLinkName(sdb1, folder / "absent"), std::nullopt);

  // \x2f gives a slash, while zz is no hex number and stays with its backslash.
  EXPECT_EQ(unescapeDeviceLinkName("a\\x20b\\x2fc\\xzz"), "a b/c\\xzz");
}

TEST(MountTable, FileSystemFiguresOfThisMachine) {
  auto root = fileSystemFigures("/");
  ASSERT_TRUE(root);
  EXPECT_GT(root->space.totalBytes, 0u);
  EXPECT_LE(root->space.availableBytes, root->space.totalBytes);
  EXPECT_EQ(fileSystemFigures("/")->fileSystemID, root->fileSystemID);
  EXPECT_FALSE(fileSystemFigures("/no/such/folder/here"));
}

}  // namespace mount_table_tests
}  // namespace ombrelith::platform
